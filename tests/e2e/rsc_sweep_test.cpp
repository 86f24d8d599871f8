// Damaged and foreign resource files in VEXA.RSC's place, each run through
// the whole program: the window, both settings dialogs and the About box.
// Every variant must be refused with a message or run to the end of the
// script; none may crash, hang or trip a sanitizer.
//
// The run in the tests takes a fixed-seed sample of the variants besides
// the ones named below; VEXA_RSC_SWEEP=all runs every one (scripts/rsc-sweep):
// the file cut short at each offset and each byte flipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rsc/rsc_source.h"
#include "tests/e2e/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int RUN_MS = 60000;  // a hang, not a slow run: a run takes a few seconds

// Clicks and keys at the built file's places, never a wait for a text: a
// variant with other texts runs the same steps, and none can fail. Return
// takes a dialog's default exit; the end of the script ends what is open.
const char kScript[] =
    "wait 300\n"
    "key Return\n"  // the port dialog the window opens with
    "wait 200\n"
    "click 140 8\n"  // Settings
    "wait 150\n"
    "click 150 43\n"  // Line options...
    "wait 200\n"
    "key Return\n"
    "wait 200\n"
    "click 140 8\n"  // Settings
    "wait 150\n"
    "click 150 27\n"  // Port...
    "wait 200\n"
    "key Return\n"
    "wait 200\n"
    "click 40 8\n"  // Desk
    "wait 150\n"
    "click 60 27\n"  // About Vexa...
    "wait 200\n"
    "key Return\n"
    "wait 200\n";

struct Variant {
    std::string name;
    Bytes bytes;
};

Bytes built_file() {
    std::ifstream in(std::string(VEXA_BINARY_DIR) + "/VEXA.RSC", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint16_t word(const Bytes& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The object's type word in the file: tree root from the tree index, 24
// bytes an object, the type 6 bytes in.
std::size_t type_at(const Bytes& b, int tree, int object) {
    std::size_t index = word(b, 18) + 4u * static_cast<std::size_t>(tree);
    std::size_t root = word(b, index) | (static_cast<std::size_t>(word(b, index + 2)) << 16);
    return root + 24u * static_cast<std::size_t>(object) + 6;
}

Variant with_type(const Bytes& good, const char* name, int tree, int object, uint16_t type) {
    Variant v{name, good};
    std::size_t at = type_at(good, tree, object);
    v.bytes[at] = static_cast<uint8_t>(type & 0xFF);
    v.bytes[at + 1] = static_cast<uint8_t>(type >> 8);
    return v;
}

Variant cut(const Bytes& good, std::size_t size) {
    return {"cut to " + std::to_string(size) + " bytes", Bytes(good.begin(), good.begin() + size)};
}

Variant flipped(const Bytes& good, std::size_t at) {
    Variant v{"byte " + std::to_string(at) + " flipped", good};
    v.bytes[at] ^= 0xFF;
    return v;
}

std::vector<Variant> variants(bool all) {
    const Bytes good = built_file();
    std::vector<Variant> out;
    out.push_back({"intact", good});
    out.push_back(with_type(good, "About image a box", 1, 8, 0x0001));
    out.push_back(with_type(good, "port OK a choice-list arrow", 3, 12, 0x0200 | 0x001A));
    out.push_back(with_type(good, "About OK of extended type 16", 1, 5, 0x1000 | 0x001A));
    const std::string real = std::string(VEXA_TESTDATA_DIR) + "/gem-rsc";
    for (const char* name : {"DESKTOP.RSC", "EDICON.RSC", "GEM.RSC", "GEMSET.RSC", "SYSFONT.RSC"}) {
        std::ifstream in(real + "/" + name, std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!b.empty()) out.push_back({std::string("foreign ") + name, b});
    }
    if (all) {
        for (std::size_t n = 0; n < good.size(); ++n) out.push_back(cut(good, n));
        for (std::size_t at = 0; at < good.size(); ++at) out.push_back(flipped(good, at));
        return out;
    }
    std::mt19937 pick(20261224);
    std::uniform_int_distribution<std::size_t> offset(0, good.size() - 1);
    for (int i = 0; i < 8; ++i) out.push_back(cut(good, offset(pick)));
    for (int i = 0; i < 24; ++i) out.push_back(flipped(good, offset(pick)));
    return out;
}

struct Outcome {
    enum Kind { RanToEnd, RefusedAtLoad, RefusedAsNotVexas, Fault } kind = Fault;
    std::string why;  // for a fault
    int dialogs = 0;  // form_dial starts in the trace
};

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

struct RunResult {
    int status = 0;
    std::string err, trace;
};

RunResult run_file(const Bytes& bytes, const std::string& dir) {
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir + "/VEXA.RSC", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ofstream(dir + "/script.txt") << kScript;
    }
    std::filesystem::remove(dir + "/trace.txt");
    RunResult r;
    r.status =
        e2e::run_vexa(dir,
                      {"--headless", "--open", "--script", "script.txt", "--com1", "loopback",
                       "--com2", "loopback", "--rsc-dir", dir, "--trace", "trace.txt"},
                      "", r.err, RUN_MS);
    r.trace = e2e::slurp(dir + "/trace.txt");
    return r;
}

Outcome run_variant(const Variant& v, const std::string& dir) {
    const RunResult r = run_file(v.bytes, dir);
    const int status = r.status;
    const std::string &err = r.err, &trace = r.trace;
    Outcome o;
    for (std::size_t at = trace.find("\nform_dial 0 "); at != std::string::npos;
         at = trace.find("\nform_dial 0 ", at + 1))
        ++o.dialogs;
    if (has(err, "Sanitizer") || has(err, "runtime error:")) {
        o.why = "a sanitizer spoke: " + err.substr(0, 2000);
    } else if (status == 0) {
        o.kind = Outcome::RanToEnd;
    } else if (status == 1 && has(err, "not a sound resource file")) {
        o.kind = Outcome::RefusedAtLoad;
    } else if (status == 1 && (has(trace, "is not VEXA's") || has(trace, "needs its own trees"))) {
        o.kind = Outcome::RefusedAsNotVexas;
    } else {
        o.why = status == -1 ? "it hung and was killed"
                             : "exit status " + std::to_string(status) + ": " + err.substr(0, 2000);
    }
    return o;
}

TEST(ResourceSweep, EveryVariantIsRefusedWithAMessageOrRunsToTheEnd) {
    const bool all = [] {
        const char* e = std::getenv("VEXA_RSC_SWEEP");
        return e && std::string(e) == "all";
    }();
    const std::vector<Variant> list = variants(all);
    char templ[] = "/tmp/vexa-sweep-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string top = templ;

    std::vector<Outcome> outcomes(list.size());
    std::atomic<std::size_t> next{0};
    const unsigned workers = all ? std::max(2u, std::thread::hardware_concurrency() / 2) : 4u;
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&, w] {
            const std::string dir = top + "/" + std::to_string(w);
            for (std::size_t i = next++; i < list.size(); i = next++)
                outcomes[i] = run_variant(list[i], dir);
        });
    }
    for (std::thread& t : pool) t.join();
    std::filesystem::remove_all(top);

    int counts[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < list.size(); ++i) {
        ++counts[outcomes[i].kind];
        EXPECT_NE(outcomes[i].kind, Outcome::Fault) << list[i].name << ": " << outcomes[i].why;
    }
    std::printf(
        "%zu variants: %d ran to the end, %d refused at load, %d refused as not VEXA's, "
        "%d faults\n",
        list.size(), counts[Outcome::RanToEnd], counts[Outcome::RefusedAtLoad],
        counts[Outcome::RefusedAsNotVexas], counts[Outcome::Fault]);
    // The script reaches every dialog: the port dialog twice, the line
    // options and the About box.
    EXPECT_EQ(outcomes[0].kind, Outcome::RanToEnd);
    EXPECT_EQ(outcomes[0].dialogs, 4);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(outcomes[i].kind, Outcome::RefusedAsNotVexas) << list[i].name;
}

// VEXA.RSC's own source with what the program does not reach added: a
// free tree, a free alert text and a free object in the port dialog.
std::string source_with(const std::string& at_line, const std::string& added) {
    std::string text = e2e::slurp(std::string(VEXA_SOURCE_DIR) + "/rsc/vexa.rsrc");
    const std::size_t at = text.find(at_line);
    EXPECT_NE(at, std::string::npos) << at_line;
    if (at == std::string::npos) return text;
    text.insert(text.find('\n', at) + 1, added);
    return text;
}

Bytes built(const std::string& source) {
    std::vector<std::string> errors;
    auto model = rsctool::parse_source(source, errors);
    EXPECT_TRUE(model) << (errors.empty() ? "" : errors[0]);
    if (!model) return {};
    std::string error;
    Bytes b = rsctool::write_binary(*model, error);
    EXPECT_FALSE(b.empty()) << error;
    return b;
}

class OwnSource : public testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vexa-own-rsc-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(OwnSource, WithAFreeTreeTextAndObjectRunsToTheEnd) {
    std::string source =
        source_with("37 button \"COM2\"", "    38 string \"A free line\" at=1,1 size=11,1\n");
    source += "\ntree 4  # free\n  0 box at=0,0 size=10,3\n    1 string \"free\" at=1,1 size=4,1\n";
    source += "string 7 \"[1][A free text.][ OK ]\"\n";
    const Bytes bytes = built(source);
    ASSERT_FALSE(bytes.empty());
    const RunResult r = run_file(bytes, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.trace.find("form_alert"), std::string::npos) << r.trace.substr(0, 2000);
    std::size_t dialogs = 0;
    for (std::size_t at = r.trace.find("\nform_dial 0 "); at != std::string::npos;
         at = r.trace.find("\nform_dial 0 ", at + 1))
        ++dialogs;
    EXPECT_EQ(dialogs, 4u);  // both port dialogs, the line options and the About box
}

// An object the program reaches with a type that is no GEM type: refused at
// the start, the tree and object named in the alert and on standard error.
TEST_F(OwnSource, ASpeedOfNoGemTypeIsRefusedNamingIt) {
    Bytes bytes = built_file();
    ASSERT_FALSE(bytes.empty());
    const std::size_t at = type_at(bytes, 3, 22);
    bytes[at] = 99;
    bytes[at + 1] = 0;
    const RunResult r = run_file(bytes, dir_);
    EXPECT_EQ(r.status, 1) << r.err;
    const char told[] = "tree 3 object 22";
    EXPECT_NE(r.err.find(std::string("vexa: the accessory could not start: This VEXA.RSC is not "
                                     "VEXA's resource file: ") +
                         told + " has type 99, not a GEM object type."),
              std::string::npos)
        << r.err;
    const std::size_t alert = r.trace.find("\nform_alert ");
    ASSERT_NE(alert, std::string::npos);
    EXPECT_NE(r.trace.find(told, alert), std::string::npos) << r.trace.substr(alert, 300);
    EXPECT_EQ(r.trace.find("form_dial 0 "), std::string::npos);  // no dialog was reached
}

}  // namespace
