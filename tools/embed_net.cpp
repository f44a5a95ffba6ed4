// Writes a network file as a C++ source that compiles it into the engine: the bytes as one
// string literal, which compilers read far faster than a list of numbers.
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed_net <network file> <source to write>\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(in);
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "// Made by embed_net from %s: the built-in network.\n#include <cstddef>\n", argv[1]);
    std::fprintf(out,
                 "extern const unsigned char embedded_net_bytes[];\nextern const size_t embedded_net_bytes_size;\n");
    std::fprintf(out, "alignas(64) const unsigned char embedded_net_bytes[] =\n");
    // Three-digit octal escapes, so that no escape runs into the next byte.
    for (size_t i = 0; i < bytes.size(); i += 64) {
        std::fputc('"', out);
        for (size_t j = i; j < bytes.size() && j < i + 64; ++j) std::fprintf(out, "\\%03o", bytes[j]);
        std::fputs("\"\n", out);
    }
    if (bytes.empty()) std::fputs("\"\"\n", out);
    std::fprintf(out, ";\nconst size_t embedded_net_bytes_size = %zu;\n", bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
