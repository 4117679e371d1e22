// The resource compiler's command line: compiles a resource script (and an optional module
// definition) into one C++ source, and writes a depfile naming every file the script read so
// that the build recompiles when one of them changes.
//
//   fendash_rc --symbol NAME --out FILE.cpp [--def FILE.def] [--depfile FILE.d] SCRIPT.rc
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/rc/rc_compiler.h"

namespace {

// Writes through a temporary file and a rename, so that a failed run never leaves a half file
// that the build would take as up to date.
bool WriteAtomically(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::remove(temp.c_str());
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Make-style escaping for a depfile.
std::string DepPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') {
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fendash_rc --symbol NAME --out FILE.cpp [--def FILE.def] "
                 "[--depfile FILE.d] SCRIPT.rc\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string symbol, out, def, depfile, script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* target) {
            if (i + 1 >= argc) {
                return false;
            }
            *target = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--symbol") {
            ok = value(&symbol);
        } else if (arg == "--out") {
            ok = value(&out);
        } else if (arg == "--def") {
            ok = value(&def);
        } else if (arg == "--depfile") {
            ok = value(&depfile);
        } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
            script = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            return Usage();
        }
    }
    if (symbol.empty() || out.empty() || script.empty()) {
        return Usage();
    }

    rc::Result<rc::Script> compiled = rc::CompileScriptFile(script);
    if (!compiled.ok()) {
        std::fprintf(stderr, "%s\n", compiled.error.c_str());
        return 1;
    }
    rc::ModuleDefinition module;
    if (!def.empty()) {
        rc::Result<rc::ModuleDefinition> parsed = rc::ParseModuleDefinitionFile(def);
        if (!parsed.ok()) {
            std::fprintf(stderr, "%s\n", parsed.error.c_str());
            return 1;
        }
        module = parsed.value;
    }
    std::string source = rc::EmitModuleSource(compiled.value, module, symbol, script);
    if (!WriteAtomically(out, source)) {
        std::fprintf(stderr, "%s: cannot write\n", out.c_str());
        return 1;
    }
    if (!depfile.empty()) {
        std::string deps = DepPath(out) + ":";
        deps += " " + DepPath(script);
        if (!def.empty()) {
            deps += " " + DepPath(def);
        }
        for (const std::string& file : compiled.value.filesRead) {
            deps += " \\\n  " + DepPath(file);
        }
        deps += "\n";
        if (!WriteAtomically(depfile, deps)) {
            std::fprintf(stderr, "%s: cannot write\n", depfile.c_str());
            return 1;
        }
    }
    return 0;
}
