/*
 * Looks up seven buttons and the picture panel once, on construction, and keeps plain pointers for
 * tests to use. The struct deletes none of them, so it must not be used after the form is gone.
 */
#pragma once
// The video window's buttons and picture panel, found by their names.

#include <QFrame>
#include <QToolButton>

#include "tests/tools/Controls.h"
#include "video/VideoPlayerForm.h"

struct TVideoControls {
  // The names are strings, so renaming a widget in the form breaks the lookup at run time, not at
  // compile time.
  explicit TVideoControls(const TVideoPlayerForm& Form)
      : PlayButton(Control<QToolButton>(Form, "PlayButton")),
        PauseButton(Control<QToolButton>(Form, "PauseButton")),
        StopButton(Control<QToolButton>(Form, "StopButton")),
        Back10Button(Control<QToolButton>(Form, "Back10Button")),
        BackButton(Control<QToolButton>(Form, "BackButton")),
        NextButton(Control<QToolButton>(Form, "NextButton")),
        Next10Button(Control<QToolButton>(Form, "Next10Button")),
        DisplayPanel(Control<QFrame>(Form, "DisplayPanel")) {}
  QToolButton* PlayButton;
  QToolButton* PauseButton;
  QToolButton* StopButton;
  QToolButton* Back10Button;
  QToolButton* BackButton;
  QToolButton* NextButton;
  QToolButton* Next10Button;
  QFrame* DisplayPanel;
};
