// Tour section: a file with a non-ASCII name written through its wide name
// and read back through its UTF-8 name, and mixed-script text through the
// console buffer over standard output.
#include "tour.hpp"

#include <kelvo/talvor/convert.hpp>
#include <kelvo/talvor/cstdio.hpp>
#include <kelvo/talvor/fd_console_buffer.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Creates a temporary directory, writes a file there under a wide name, reads it back under the
// UTF-8 form of that name and removes both. It then sends UTF-8 text through a stream built on the
// console buffer, straight to descriptor 1. If the directory cannot be created, the whole section
// ends early.
void run(std::ostream& out)
{
    namespace talvor = kelvo::talvor;

    // An empty TMPDIR counts as unset.
    char const* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvo-tour-XXXXXX";
    // mkdtemp writes the final name over the X's, so dir holds the real path from here on.
    if (!::mkdtemp(&dir[0])) {
        out << "  cannot create a temporary directory\n";
        return;
    }
    std::wstring const wide_name = talvor::widen(dir) + L"/\u65E5\u8A18 caf\u00E9.txt";
    std::string const name = talvor::narrow(wide_name);
    // Under /tmp this gives 11 wide characters and 16 bytes: the two CJK characters take three
    // bytes each and the accented e two.
    out << "file name: " << name.substr(dir.size() + 1) << " (" << wide_name.size() - dir.size() - 1
        << " wide characters, " << name.size() - dir.size() - 1 << " UTF-8 bytes)\n";

    if (std::FILE* f = talvor::fopen(wide_name.c_str(), L"w")) {
        std::fputs("written through the wide name\n", f);
        std::fclose(f);
    }
    // Opens only if both spellings lead to the same file.
    if (std::FILE* f = talvor::fopen(name.c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, f))
            out << "  read back through the UTF-8 name: " << line;
        std::fclose(f);
    }
    // The file goes first, as rmdir removes only empty directories.
    std::remove(name.c_str());
    ::rmdir(dir.c_str());

    out << "console buffer (UTF-8 -> wide -> UTF-8 on the descriptor):\n";
    // The console buffer writes to the descriptor behind out's back; text still held in out would
    // otherwise appear after it.
    out.flush();
    {
        talvor::fd_console_output_buffer console(STDOUT_FILENO);
        std::ostream con(&console);
        // The literal is split after \xA7 because a hex escape takes in every hex digit that
        // follows, and the "a" of "ais" is one.
        con << "  English, Fran\xC3\xA7"
               "ais, \xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9, "
               "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC, "
               "\xE4\xB8\xAD\xE6\x96\x87, \xF0\x9F\x98\x80\n";
        // \xFF never occurs in UTF-8, and \xE2\x82 lacks its third byte. The last three bytes are
        // a valid U+FFFD, for comparison.
        con << "  a malformed byte \xFF and a cut sequence \xE2\x82 become U+FFFD: \xEF\xBF\xBD\n";
    }
}

tour::section const talvor_section(70, "talvor: UTF-8 file names and console buffers", run);

}  // namespace
