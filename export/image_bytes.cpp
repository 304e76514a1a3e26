#include "export/image_bytes.h"

namespace tollenby {

bool LooksLikeAnImage(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return true;
    if (bytes.starts_with("\x89PNG\r\n\x1A\n"sv)) return true;
    if (bytes.starts_with("\xFF\xD8\xFF"sv)) return true;
    // RIFF, the chunk's length in four bytes, then the form type.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) return true;
    // "BM", the file's length in four bytes, then four reserved bytes.
    return bytes.size() >= 14 && bytes.starts_with("BM"sv);
}

}  // namespace tollenby
