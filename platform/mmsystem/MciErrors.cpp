/*
 * Turns MCI error codes into fixed English sentences and copies them into the caller's buffer, cut
 * to fit.
 */
#include <cstring>

#include "mmsystem/Mci.h"

namespace {
const char* ErrorText(MCIERROR error) {
  switch (error) {
    case MCIERR_INVALID_DEVICE_ID: return "The device is not open.";
    case MCIERR_UNRECOGNIZED_COMMAND: return "The device does not know this command.";
    case MCIERR_PARAM_OVERFLOW: return "The answer does not fit in the space given for it.";
    case MCIERR_HARDWARE: return "The CD drive reported a hardware fault.";
    case MCIERR_INVALID_DEVICE_NAME: return "There is no device of this type.";
    case MCIERR_DEVICE_OPEN: return "The device is already open.";
    case MCIERR_CANNOT_LOAD_DRIVER: return "No CD drive was found.";
    case MCIERR_UNSUPPORTED_FUNCTION: return "The device cannot carry out this command.";
    case MCIERR_DEVICE_NOT_READY: return "The CD drive is not ready: there is no disc in it.";
    case MCIERR_OUTOFRANGE: return "The value is out of range for this disc.";
    case MCIERR_FLAGS_NOT_COMPATIBLE: return "The command's options cannot be used together.";
    case MCIERR_MISSING_PARAMETER: return "The command lacks a required option.";
    case MCIERR_MUST_USE_SHAREABLE: return "The CD drive is in use by another program.";
    case MCIERR_NULL_PARAMETER_BLOCK: return "The command was given no parameters.";
    case MCIERR_BAD_IMAGE: return "The disc image cannot be read.";
    // A null result marks a code with no text, which mciGetErrorStringA reports as false.
    default: return nullptr;
  }
}
}  // namespace

bool mciGetErrorStringA(MCIERROR error, char* buffer, UINT length) {
  const char* text = ErrorText(error);
  if (!text || !buffer || length == 0) {
    // An unknown code still leaves an empty string, so a caller that ignores the result does not
    // read old contents.
    if (buffer && length) buffer[0] = '\0';
    return false;
  }
  // strncpy writes no terminator when the text fills the count, so the next line sets it. With
  // length 5, "The device is not open." becomes "The " and the terminator, and the result is still
  // true.
  std::strncpy(buffer, text, length - 1);
  buffer[length - 1] = '\0';
  return true;
}
