// IDeviceContext::log and IHandlerContext::getLog, host/log.h.

#include "report.h"

#include <boost/make_shared.hpp>

#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace conformance {
namespace {

// What is written to standard error while it lives.
class CCapturedErrors {
public:
    CCapturedErrors() : file_(std::tmpfile()), original_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CCapturedErrors() {
        dup2(original_, STDERR_FILENO);
        close(original_);
        std::fclose(file_);
    }
    CCapturedErrors(const CCapturedErrors&) = delete;
    CCapturedErrors& operator=(const CCapturedErrors&) = delete;

    std::string text() {
        std::fflush(stderr);
        std::rewind(file_);
        std::string text;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* const file_;
    const int original_;
};

template <class Body>
std::string LoggedBy(const SHostUnderTest& host, Body body) {
    CCapturedErrors errors;
    body();
    return host.takeLog ? host.takeLog() : errors.text();
}

std::string Lacks(const std::string& log, const std::string& line) {
    return log.find(line) == std::string::npos ? "the log lacks \"" + line + "\": \"" + log + "\"" : "";
}

} // namespace

void CheckLog(const SHostUnderTest& host, CReport& report) {
    report.check("log.lines-are-formatted", [&] {
        const auto device = host.makeDevice("192.0.2.20", {"admin", "12345"});
        return Lacks(LoggedBy(host, [&] { device->log(LogFailure, "%s of %d%%", "half", 50); }),
                     "half of 50%");
    });
    report.check("log.lines-of-threads-stay-whole", [&] {
        constexpr int Threads = 4, Lines = 2000;
        const auto device = host.makeDevice("192.0.2.21", {"admin", "12345"});
        const std::string log = LoggedBy(host, [&] {
            std::vector<std::thread> threads;
            for (int i = 0; i < Threads; ++i)
                threads.emplace_back([&device, i] {
                    for (int j = 0; j < Lines; ++j)
                        device->log(LogFailure, "<thread %d says %d>", i, j);
                });
            for (std::thread& thread : threads)
                thread.join();
        });
        for (int i = 0; i < Threads; ++i)
            for (int j = 0; j < Lines; ++j)
                if (log.find("<thread " + std::to_string(i) + " says " + std::to_string(j) + ">") ==
                    std::string::npos)
                    return "line " + std::to_string(j) + " of thread " + std::to_string(i) + " is not whole";
        return std::string();
    });
    report.check("log.passwords-are-masked", [&] {
        const auto device = host.makeDevice("192.0.2.22", {"admin", "s3cret-canary"});
        const std::string log = LoggedBy(host, [&] {
            device->log(LogFailure, "plays %s", "rtsp://admin:s3cret-canary@192.0.2.22/audio");
        });
        return First({Lacks(log, "plays"), log.find("canary") == std::string::npos
                                               ? ""
                                               : "it holds the password: \"" + log + "\""});
    });
    report.check("log.of-a-handler-outlives-its-context", [&] {
        auto models = boost::make_shared<CVornModelList>(SVornUrl(), std::vector<SFamily>(),
                                                         std::map<std::string, SQueryDevice>(),
                                                         CVornModelList::ModelMap());
        auto context = host.makeHandlerContext(models);
        const CLogFunction log = context->getLog();
        context.reset();
        models.reset();
        return Lacks(LoggedBy(host, [&] { log(LogFailure, "late line %d", 7); }), "late line 7");
    });
}

} // namespace conformance
