/*
 * Keeps a process-wide table of suites keyed by name and version, and hands out their raw pointers
 * through a two-function basic suite. Registration, removal and Acquire's search run under g_Lock,
 * while an atomic counter tracks acquires against releases. SequenceInfoStandIn stores its answers
 * in file-level variables and registers one shared function table, so its lifetime brackets the
 * time in which that suite can be acquired.
 */
#include "platform/hostsuites/HsSuites.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace hostsuites {

namespace {

struct SEntry {
    std::string name;
    std::int32_t version;
    const void* suite;
};

std::mutex g_Lock;
std::vector<SEntry> g_Suites;
std::atomic<std::int64_t> g_Outstanding{0};

Status Acquire(const char* name, std::int32_t version, const void** suite) {
    if (!suite) return kErrorInvalid;
    *suite = nullptr;
    if (!name) return kErrorInvalid;
    std::lock_guard<std::mutex> lock(g_Lock);
    for (const SEntry& e : g_Suites)
        if (e.version == version && e.name == name) {
            *suite = e.suite;
            // Counted on a hit only, so a failed acquire needs no matching release.
            g_Outstanding.fetch_add(1);
            return kSuccess;
        }
    return kErrorNoSuchSuite;
}

Status Release(const char* name, std::int32_t version) {
    if (!name) return kErrorInvalid;
    // The table is not consulted, so a release that comes after the suite was unregistered still
    // balances its acquire.
    g_Outstanding.fetch_sub(1);
    (void)version;
    return kSuccess;
}

const BasicSuite g_Basic{&Acquire, &Release};

// The stand-in's answers.
SequenceRect g_Bounds;
std::uint32_t g_Num = 1, g_Den = 1;
std::atomic<std::uint32_t> g_Calls{0};

Status StandInBounds(std::int32_t, SequenceRect* bounds) {
    g_Calls.fetch_add(1);
    if (!bounds) return kErrorInvalid;
    *bounds = g_Bounds;
    return kSuccess;
}

Status StandInRatio(std::int32_t, std::uint32_t* numerator, std::uint32_t* denominator) {
    g_Calls.fetch_add(1);
    if (!numerator || !denominator) return kErrorInvalid;
    *numerator = g_Num;
    *denominator = g_Den;
    return kSuccess;
}

const SequenceInfoSuite g_StandIn{&StandInBounds, &StandInRatio};

}  // namespace

const BasicSuite* GetBasicSuite() {
    std::lock_guard<std::mutex> lock(g_Lock);
    // Goes back to null once the last entry is unregistered; a pointer fetched earlier stays valid
    // because g_Basic is static.
    return g_Suites.empty() ? nullptr : &g_Basic;
}

void RegisterSuite(const char* name, std::int32_t version, const void* suite) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(g_Lock);
    for (SEntry& e : g_Suites)
        if (e.version == version && e.name == name) {
            // Updating in place keeps (name, version) unique, which is what lets Acquire and
            // UnregisterSuite stop at their first match.
            e.suite = suite;
            return;
        }
    g_Suites.push_back(SEntry{name, version, suite});
}

void UnregisterSuite(const char* name, std::int32_t version) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(g_Lock);
    for (auto it = g_Suites.begin(); it != g_Suites.end(); ++it)
        if (it->version == version && it->name == name) {
            // Erasing invalidates the iterator, so the loop must be left at once.
            g_Suites.erase(it);
            return;
        }
}

std::int64_t GetOutstandingAcquires() { return g_Outstanding.load(); }

SequenceInfoStandIn::SequenceInfoStandIn(SequenceRect bounds, std::uint32_t numerator, std::uint32_t denominator) {
    g_Bounds = bounds;
    g_Num = numerator;
    g_Den = denominator;
    g_Calls = 0;
    RegisterSuite(kSequenceInfoSuite, kSequenceInfoSuiteVersion, &g_StandIn);
}

SequenceInfoStandIn::~SequenceInfoStandIn() { UnregisterSuite(kSequenceInfoSuite, kSequenceInfoSuiteVersion); }

std::uint32_t SequenceInfoStandIn::Calls() const { return g_Calls.load(); }

}  // namespace hostsuites
