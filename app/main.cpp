// The program's front: --help, --version and the commands that need no window run here, in a
// process that loads neither Qt's widgets nor FFmpeg (a build pipeline runs it once a file);
// everything else is the windowed program, which this process becomes.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/BrevantisTool.h"

namespace {

// The windowed program beside this one: in the build tree the same folder, once installed
// PREFIX/libexec/brevantis. Found from this process's own image, never from PATH.
std::string WindowedProgram() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  const std::string image(self, static_cast<size_t>(length));
  const std::string dir = image.substr(0, image.rfind('/'));
  for (const std::string& candidate : {dir + "/brevantis-gui", dir + "/../libexec/brevantis/brevantis-gui"})
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  return dir + "/../libexec/brevantis/brevantis-gui";
}

}  // namespace

int main(int argc, char** argv) {
  TToolOptions options;
  if (const std::optional<int> status = ReadCommandLine(argc, argv, options)) return *status;
  // A video's frames come from FFmpeg, which only the windowed program links.
  if (options.Kind == TToolKind::Stats && !ToolNeedsMedia(options)) return RunStatsTool(options);
  const std::string program = WindowedProgram();
  ::execv(program.c_str(), argv);
  std::fprintf(stderr, "brevantis: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}
