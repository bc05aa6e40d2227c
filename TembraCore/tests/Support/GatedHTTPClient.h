#pragma once

// An HTTP client that holds the requests whose address contains a fragment (every request when
// the fragment is empty) while it is closed, and sends them through `inner` once opened: callers
// can pile up behind one exchange, and a test sees how many arrived (`held`).

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Continuation.h"
#include "TembraCore/Networking/HTTPClient.h"

namespace TembraCore::Testing {

class GatedHTTPClient final : public HTTPClient {
  public:
    GatedHTTPClient(std::shared_ptr<HTTPClient> inner, std::string gatedFragment = {})
        : inner_(std::move(inner)), gatedFragment_(std::move(gatedFragment)) {}

    Async::Task<HTTPResponse> send(HTTPRequest request) override {
        if (request.url.find(gatedFragment_) != std::string::npos) {
            auto hold = [this](Async::Continuation<int> done) {
                std::lock_guard lock(mutex_);
                ++held_;
                if (open_)
                    done.resume(0);
                else
                    waiting_.push_back(done);
            };
            co_await Async::withContinuation<int>(std::move(hold));
        }
        Async::Task<HTTPResponse> sending = inner_->send(std::move(request));
        HTTPResponse response = co_await std::move(sending);
        co_return response;
    }

    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        std::vector<Async::Continuation<int>> waiting;
        {
            std::lock_guard lock(mutex_);
            open_ = true;
            waiting.swap(waiting_);
        }
        for (auto& done : waiting)
            done.resume(0);
    }
    // How many gated requests have arrived, held or not.
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

  private:
    std::shared_ptr<HTTPClient> inner_;
    std::string gatedFragment_;
    std::mutex mutex_;
    bool open_ = true;
    int held_ = 0;
    std::vector<Async::Continuation<int>> waiting_;
};

}  // namespace TembraCore::Testing
