/*
 * Gives system error numbers a category with the program's own wording, and throws them as
 * std::system_error. fail_file attaches the category to the number; message supplies the reason
 * when the text is built.
 */
#include "file_error.h"

#include <cerrno>

namespace workbench {

namespace {

class FileErrorCategory final : public std::error_category {
 public:
    const char* name() const noexcept override { return "volmarin-file"; }

    std::string message(int err) const override {
        switch (err) {
            case ENOENT:
                return "nema takov fajl ili papka";
            case EACCES:
            case EPERM:
                return "nema dozvola";
            case EISDIR:
                return "ova e papka";
            case ENOTDIR:
                return "del od patekata ne e papka";
            case ENOSPC:
                return "nema mesto na diskot";
            case EROFS:
                return "diskot e samo za citanje";
            case EIO:
                return "greska na diskot";
            case ENAMETOOLONG:
                return "imeto e predolgo";
            default:
                return std::generic_category().message(err);
        }
    }

    // Maps to the generic condition, so ENOENT equals std::errc::no_such_file_or_directory; the
    // base version would yield a condition of this category, which matches no std::errc value.
    std::error_condition default_error_condition(int err) const noexcept override {
        return std::generic_category().default_error_condition(err);
    }
};

}  // namespace

const std::error_category& file_error_category() {
    // One shared instance, because error categories compare by address.
    static const FileErrorCategory category;
    return category;
}

void fail_file(const std::string& what, int err) { throw std::system_error(err, file_error_category(), what); }

}  // namespace workbench
