// Whether downloaded bytes are an image at all: a site that blocks us answers an image address with a
// page of its own, status 200, which must not be saved as N.gif and counted as written.
#pragma once

#include <string_view>

namespace tollenby {

// True when the bytes begin as a GIF, PNG, JPEG, WebP or BMP file does.
bool LooksLikeAnImage(std::string_view bytes);

}  // namespace tollenby
