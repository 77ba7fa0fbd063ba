#pragma once
// The error kinds the program raises and reports. Messages are UTF-8; the message is what
// the user sees, so it is kept exactly as raised.

#include <stdexcept>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// An input/output failure with its numeric code (2 file not found, 106 invalid numeric input, ...).
class EInOutError : public Exception {
public:
  EInOutError(int code, std::string message) : Exception(std::move(message)), ErrorCode(code) {}
  int ErrorCode;
};

class EConvertError : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };
class EInvalidCast : public Exception { using Exception::Exception; };
class EMCIDeviceError : public Exception { using Exception::Exception; };
// A silent exception: an operation the user cancelled (or a later one superseded) unwinds with
// it, and the default error handler shows nothing.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};
class EZeroDivide : public Exception { using Exception::Exception; };
class EInvalidOp : public Exception { using Exception::Exception; };

// Builds "I/O error %d", "File not found" ... for a code of the statistics reader.
EInOutError MakeInOutError(int code);

// An offending value as a message quotes it: its first 40 characters (UTF-8 kept whole), then
// "…" when there is more, so that a value of any length makes a message of a few lines.
std::string ValueExcerpt(std::string_view Value);
