// libxlsxwriter, loaded when the first workbook is written rather than at every start: with the
// TLS library it pulls in, it is a millisecond of mapping and linking before main() for a
// program that mostly never saves a spreadsheet. Every function of it the program calls is
// defined here under its own name and passes the call on to the library, opened on the first
// call; one the program starts to use is added to the list below.
#include <xlsxwriter.h>

#include <cerrno>
#include <dlfcn.h>

namespace {

void *xlsxLibrary()
{
    static void *const handle = ::dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// The function of that name in the library; only asked for once a workbook was created, so the
// library is there (a library too old to have it fails the call to the function pointer).
void *xlsxSymbol(const char *name)
{
    void *handle = xlsxLibrary();
    return handle ? ::dlsym(handle, name) : nullptr;
}

} // namespace

// The library's function of that name, looked up once.
#define VARNOK_LXW(name)                                                                           \
    ([]() -> decltype(&::name) {                                                                   \
        static const auto f = reinterpret_cast<decltype(&::name)>(xlsxSymbol(#name));              \
        return f;                                                                                  \
    }())

// Without the library no workbook is made: the writer reports the file as not written.
lxw_workbook *workbook_new_opt(const char *filename, lxw_workbook_options *options)
{
    const auto f = VARNOK_LXW(workbook_new_opt);
    if (!f) {
        errno = ELIBACC;
        return nullptr;
    }
    return f(filename, options);
}
lxw_worksheet *workbook_add_worksheet(lxw_workbook *workbook, const char *sheetname)
{
    return VARNOK_LXW(workbook_add_worksheet)(workbook, sheetname);
}
lxw_format *workbook_add_format(lxw_workbook *workbook)
{
    return VARNOK_LXW(workbook_add_format)(workbook);
}
lxw_error workbook_close(lxw_workbook *workbook)
{
    return VARNOK_LXW(workbook_close)(workbook);
}
void format_set_bold(lxw_format *format)
{
    VARNOK_LXW(format_set_bold)(format);
}
void format_set_num_format(lxw_format *format, const char *num_format)
{
    VARNOK_LXW(format_set_num_format)(format, num_format);
}
void format_set_align(lxw_format *format, uint8_t alignment)
{
    VARNOK_LXW(format_set_align)(format, alignment);
}
lxw_error worksheet_write_number(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, double number,
                                 lxw_format *format)
{
    return VARNOK_LXW(worksheet_write_number)(worksheet, row, col, number, format);
}
lxw_error worksheet_write_string(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, const char *string,
                                 lxw_format *format)
{
    return VARNOK_LXW(worksheet_write_string)(worksheet, row, col, string, format);
}
lxw_error worksheet_write_datetime(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime *datetime,
                                   lxw_format *format)
{
    return VARNOK_LXW(worksheet_write_datetime)(worksheet, row, col, datetime, format);
}
lxw_error worksheet_set_column(lxw_worksheet *worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                               lxw_format *format)
{
    return VARNOK_LXW(worksheet_set_column)(worksheet, first_col, last_col, width, format);
}
// The text of an error: the library's own, or for a library that cannot be opened, that.
char *lxw_strerror(lxw_error error_num)
{
    if (const auto f = VARNOK_LXW(lxw_strerror))
        return f(error_num);
    static char missing[] = "libxlsxwriter.so.4 not found";
    return missing;
}
