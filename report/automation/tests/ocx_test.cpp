// KelvoReport.ocx as clients meet it: self-registration into the registry, creation by ProgID
// through dlopen and the class factory, the unload check, and unregistration that leaves
// another copy's entry alone.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kv_object.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Server {
    void* lib = ::dlopen(KELVO_REPORT_OCX, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F fn(const char* name) {
        return reinterpret_cast<F>(::dlsym(lib, name));
    }
};

class OcxTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("KVAUTO_REGISTRY", (dir.path() / "reg").c_str(), 1); }
    void TearDown() override { unsetenv("KVAUTO_REGISTRY"); }
    std::string entryFile() const {
        return (dir.path() / "reg" / "KelvoReport.GenerateReport.ini").string();
    }
    zentra::testing::TempDir dir;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(OcxTest, RegisterCreateUnload) {
    Server s;
    ASSERT_TRUE(s.lib) << dlerror();
    // Not registered yet: creation fails with "class not registered".
    try {
        kvauto::Object::create("KelvoReport.GenerateReport");
        FAIL();
    } catch (const kvauto::Error& e) {
        EXPECT_EQ(e.status(), KV_E_CLASSNOTREG);
    }
    KvErrorInfo err{};
    ASSERT_EQ(kv_register_server(KELVO_REPORT_OCX, 0, &err), KV_S_OK);
    const std::string own = fs::canonical(KELVO_REPORT_OCX).string();
    EXPECT_EQ(ReadFile(entryFile()),
              "[Class]\nProgID=KelvoReport.GenerateReport\n"
              "CLSID={6B1E2C43-5A7D-4E21-9C3B-1F2A3D4E5F60}\n"
              "Description=Класс формирующий отчет\nServer=" +
                  own +
                  "\nThreadingModel=Apartment\nTypeLib={6B1E2C40-5A7D-4E21-9C3B-1F2A3D4E5F60}\n"
                  "TypeLibVersion=1.0\n");

    auto canUnload = s.fn<KvDllCanUnloadNowFn>("DllCanUnloadNow");
    ASSERT_TRUE(canUnload);
    EXPECT_EQ(canUnload(), KV_S_OK);
    {
        kvauto::Object a = kvauto::Object::create("KelvoReport.GenerateReport");
        kvauto::Object b = kvauto::Object::create("KelvoReport.GenerateReport");
        EXPECT_NE(a.raw(), b.raw());  // one object per request
        EXPECT_EQ(canUnload(), KV_S_FALSE);
        a.set("FileName", kvauto::Variant::Text("x"));
        EXPECT_EQ(b.get("FileName").toText(), "");
        b.reset();
        EXPECT_EQ(canUnload(), KV_S_FALSE);
        // A pending document that never reached Execute goes with the object.
        a.call("AddVariable",
               {kvauto::Variant::Text("IDDOC"), kvauto::Variant::Int(1), kvauto::Variant::Int(1)});
    }
    EXPECT_EQ(canUnload(), KV_S_OK);

    // Only the four entry points leave the library.
    for (const char* name : {"DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_TRUE(::dlsym(s.lib, name)) << name;
    EXPECT_FALSE(::dlsym(s.lib, "_ZN5kelvo10automation14GenerateReportC1Ev"));
}

// An entry that names another copy of the server is foreign: unregistering leaves it.
TEST_F(OcxTest, UnregisterLeavesForeignEntries) {
    fs::create_directories(dir.path() / "reg");
    const std::string foreign =
        "[Class]\nProgID=KelvoReport.GenerateReport\n"
        "CLSID={6B1E2C43-5A7D-4E21-9C3B-1F2A3D4E5F60}\n"
        "Server=/usr/lib/other/KelvoReport.ocx\n";
    std::ofstream(entryFile()) << foreign;
    KvErrorInfo err{};
    ASSERT_EQ(kv_register_server(KELVO_REPORT_OCX, 1, &err), KV_S_OK);
    EXPECT_EQ(ReadFile(entryFile()), foreign);
    ASSERT_EQ(kv_register_server(KELVO_REPORT_OCX, 0, &err), KV_S_OK);
    ASSERT_EQ(kv_register_server(KELVO_REPORT_OCX, 1, &err), KV_S_OK);
    EXPECT_FALSE(fs::exists(entryFile()));
}

// A library without the entry point fails with the texts clients show.
TEST_F(OcxTest, RegistrationFailuresName) {
    KvErrorInfo err{};
    EXPECT_EQ(kv_register_server(KVAUTO_LIB, 0, &err), KV_E_LOADFAILED);
    EXPECT_EQ(kvauto::DescribeFailure(KV_E_LOADFAILED, err),
              std::string("DllRegisterServer procedure not found in \"") + KVAUTO_LIB + "\"");
    const std::string missing = dir.file("none.ocx");
    EXPECT_EQ(kv_register_server(missing.c_str(), 0, &err), KV_E_LOADFAILED);
    EXPECT_EQ(kvauto::DescribeFailure(KV_E_LOADFAILED, err).rfind("Failed to load \"", 0), 0u);
    kv_errorinfo_clear(&err);
}

}  // namespace
