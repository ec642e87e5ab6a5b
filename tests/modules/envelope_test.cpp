// The local_api entry and the registry, through the real entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/api_mana.h"
#include "engine/api/call_api.h"
#include "engine/api/create_apis.h"

namespace {

// A module that answers with what it was given, so dispatch can be seen from the reply.
class echo_module : public iapi {
public:
    explicit echo_module(std::string tag) : tag(std::move(tag)) {}
    // The reply has the form tag|mod|func|x, so a test can see which registered instance was
    // called and what the entry passed on.
    std::string call(const std::string& mod, const std::string& func,
                     Json::Value& params) override {
        // get returns "" when x is absent, and an x that is not text prints as nothing.
        const Json::Value x = params.get("x", "");
        return tag + "|" + mod + "|" + func + "|" + (x.isString() ? x.asString() : "");
    }
    std::string tag;
};

echo_module first_echo("first");
echo_module second_echo("second");

class Registered : public ::testing::Environment {
public:
    // This runs once, before any test, so echo is already bound to first_echo when RegistryTest
    // tries to register a second module under that name.
    void SetUp() override {
        create_apis();
        api_registry.register_api("echo", &first_echo);
    }
};
// gtest takes ownership of the environment; the pointer is kept only so the call runs during
// static initialisation.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Registered);

struct envelope_case {
    const char* name;
    std::string query;
    std::string reply;
};

void PrintTo(const envelope_case& c, std::ostream* os) { *os << c.name; }

class EnvelopeTest : public ::testing::TestWithParam<envelope_case> {};

TEST_P(EnvelopeTest, RepliesByteForByte) {
    EXPECT_EQ(GetParam().reply, call_api(GetParam().query));
}

// Replies are compared byte for byte, so these texts must keep their spelling exactly.
const std::string no_mod = "unvalid params ,except mod";
const std::string no_func = "unvalid params, except func";
const std::string no_module = "err:command not find";

// The rows fix the order of checks: first mod must be non-empty text, then func, then the module
// is looked up. Numbers and booleans reach the lookup and get no_module. Comments are allowed.
// Once mod and func have been read, a value that is too deep or cut short after them still
// dispatches.
const envelope_case envelope_cases[] = {
    {"ModWithoutFunc", R"({"mod":"win32"})", no_func},
    {"FuncWithoutMod", R"({"func":"exit"})", no_mod},
    {"EmptyMod", R"({"mod":"","func":"exit"})", no_mod},
    {"EmptyFunc", R"({"mod":"win32","func":""})", no_func},
    {"NullMod", R"({"mod":null,"func":"exit"})", no_mod},
    {"ModNamesAreCaseSensitive", R"({"mod":"WIN32","func":"exit"})", no_module},
    {"PrintIsNoModule", R"({"mod":"print","func":"exit"})", no_module},
    {"NotJson", "mod=win32&func=exit", no_mod},
    {"EmptyText", "", no_mod},
    {"TopLevelArray", "[1,2]", no_mod},
    {"TopLevelText", R"("win32")", no_mod},
    {"TopLevelNumber", "42", no_mod},
    {"ModIsArray", R"({"mod":["win32"],"func":"exit"})", no_mod},
    {"ModIsObject", R"({"mod":{"a":1},"func":"exit"})", no_mod},
    {"FuncIsObject", R"({"mod":"win32","func":{"a":1}})", no_func},
    {"FuncIsArray", R"({"mod":"win32","func":["exit"]})", no_func},
    {"NumbersReadAsText", R"({"mod":7,"func":true})", no_module},
    {"NestingTooDeep", std::string(100000, '['), no_mod},
    {"DeepValueAfterNames", R"({"mod":"echo","func":"f","x":)" + std::string(100000, '['),
     "first|echo|f|"},
    {"CutShortAfterNames", R"({"mod":"echo","func":"f","x":"v")", "first|echo|f|v"},
    {"CommentsAllowed", R"(/* c */ {"mod":"echo", // c
        "func":"f"})",
     "first|echo|f|"},
    {"WholeRequestReachesTheModule", R"({"x":"link","mod":"echo","func":"down"})",
     "first|echo|down|link"},
    {"Win32Dispatched", R"({"mod":"win32","func":"engine_version"})",
     "{\"status\":\"success\",\"version\":\"2.0.0.3\"}\n"},
};

INSTANTIATE_TEST_SUITE_P(Requests, EnvelopeTest, ::testing::ValuesIn(envelope_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second registration under a taken name is ignored, and calls still reach first_echo.
TEST(RegistryTest, KeepsTheFirstModuleOfAName) {
    api_registry.register_api("echo", &second_echo);
    EXPECT_EQ(&first_echo, api_map.at("echo"));
    EXPECT_EQ("first|echo|f|", call_api(R"({"mod":"echo","func":"f"})"));
}

// A count of 1 for each name shows that create_apis registered both win32 and net.
TEST(RegistryTest, HoldsBothModulesAfterCreation) {
    EXPECT_EQ(1u, api_map.count("win32"));
    EXPECT_EQ(1u, api_map.count("net"));
}

}  // namespace
