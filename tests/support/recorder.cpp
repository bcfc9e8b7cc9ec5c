// The recorder: a program that only writes down how it was started, for the
// tests of the updater and recordings player launches. Copied under the name
// the client starts ("updater", "Quibrel"), it appends one JSON
// line {"program": <its own path>, "arguments": [...], "cwd": ...} to the
// file named by TESSIV_RECORDER_FILE (else "<its own path>.record").
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string jsonText(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string readLink(const char *path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string self = readLink("/proc/self/exe");
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::string line = "{\"program\": " + jsonText(self) + ", \"arguments\": [";
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? ", " : "") + jsonText(argv[i]);
    line += "], \"cwd\": " + jsonText(cwd) + "}\n";

    const char *target = std::getenv("TESSIV_RECORDER_FILE");
    const std::string file = target && *target ? std::string(target) : self + ".record";
    FILE *out = std::fopen(file.c_str(), "a");
    if (!out)
        return 1;
    const bool written = std::fputs(line.c_str(), out) >= 0;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
