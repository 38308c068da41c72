#pragma once
// Basic types every part of the program and the platform shares: the string
// type, the exception base class and the decimal conversion.

#include <exception>
#include <string>

using String = std::string;

// Base of every error the platform raises. The program catches it by
// reference; the standard exception report shows Message() with a full stop.
class Exception : public std::exception {
 public:
  explicit Exception(String message) : message_(std::move(message)) {}
  const String& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  String message_;
};

// Plain integer-to-decimal conversion: no padding, no separators.
inline String IntToStr(long long value) { return std::to_string(value); }
