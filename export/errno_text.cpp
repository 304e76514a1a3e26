/*
 * Gives fixed words for the common errno values, with EACCES and EPERM sharing a message, as do
 * ENOSPC and EDQUOT; any other value gets the generic category's system text.
 */
#include "export/errno_text.h"

#include <cerrno>
#include <system_error>

namespace tollenby {

std::string ErrnoText(int error) {
    switch (error) {
        case ENOENT:
            return "文件或文件夹不存在";
        case EACCES:
        case EPERM:
            return "没有权限";
        case EROFS:
            return "文件系统是只读的";
        case ENOSPC:
        case EDQUOT:
            return "磁盘已满";
        case EFBIG:
            return "文件过大";
        default:
            return std::error_code(error, std::generic_category()).message();
    }
}

}  // namespace tollenby
