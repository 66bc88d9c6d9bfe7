/*
 * Frees a handle of any kind by passing it to the service that its kind belongs to, and answers -1
 * for other kinds.
 */
#include "platform/kit/kit.h"

namespace tategaki {

int Kit::DeleteHandle(int handle) {
  switch (static_cast<HandleKind>(HandleKindOf(handle))) {
    case HandleKind::kImage:
      return draw.DeleteImage(handle);
    case HandleKind::kFile:
      return files.Close(handle);
    case HandleKind::kFont:
      return text.DeleteFont(handle);
    case HandleKind::kSound:
      return sound.Delete(handle);
    default:
      return -1;
  }
}

}  // namespace tategaki
