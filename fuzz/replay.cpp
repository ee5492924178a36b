// Replays a fuzz target's inputs without the fuzzer: the main program of the
// targets in the ordinary build, where each target's corpus (its seeds and
// every input a campaign kept because it once failed) runs as a regression
// test, in the optimised and in the sanitizer build alike.
//
//   fuzz_TARGET FILE_OR_FOLDER...
//
// Every file named, and every file of every folder named, goes through the
// target once, in name order; a failing input aborts the program.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> read_file(const std::string& path, bool& ok) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    ok = f != nullptr;
    if (!ok) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    ok = !ferror(f);
    fclose(f);
    return bytes;
}

void collect(const std::string& path, std::vector<std::string>& files) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR* d = opendir(path.c_str());
    if (d == nullptr) {
        files.push_back(path);  // reported as unreadable below
        return;
    }
    std::vector<std::string> here;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        here.push_back(path + "/" + name);
    }
    closedir(d);
    std::sort(here.begin(), here.end());
    for (const std::string& p : here) collect(p, files);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) collect(argv[i], files);
    if (files.empty()) {
        fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    for (const std::string& path : files) {
        bool ok;
        std::vector<uint8_t> bytes = read_file(path, ok);
        if (!ok) {
            fprintf(stderr, "%s: cannot read\n", path.c_str());
            return 1;
        }
        fprintf(stderr, "replaying %s\n", path.c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    printf("%zu inputs replayed\n", files.size());
    return 0;
}
