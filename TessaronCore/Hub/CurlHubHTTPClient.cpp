#include "TessaronCore/Hub/CurlHubHTTPClient.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "TessaronCore/Hub/HubClientError.h"

namespace TessaronCore {

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Where a transfer's body goes: memory, or a file once the status says it is the content.
struct Sink {
    CURL* handle = nullptr;
    std::string* memory = nullptr;
    std::FILE* file = nullptr;
    std::string errorBody;
    bool writeFailed = false;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& sink = *static_cast<Sink*>(context);
    const std::size_t length = size * count;
    if (sink.memory != nullptr) {
        sink.memory->append(data, length);
        return length;
    }
    long status = 0;
    curl_easy_getinfo(sink.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
        sink.errorBody.append(data, length);
        return length;
    }
    if (std::fwrite(data, 1, length, sink.file) != length) {
        sink.writeFailed = true;
        return 0;
    }
    return length;
}

int transferProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& isCancelled = *static_cast<const std::function<bool()>*>(context);
    return isCancelled && isCancelled() ? 1 : 0;
}

HubHTTPResponse perform(const HubHTTPRequest& request, Sink& sink) {
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        throw HubClientError(HubClientError::Kind::networkError, "Could not start a transfer");
    sink.handle = handle.get();

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& header : request.headers) {
        const std::string line = header.first + ": " + header.second;
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr)
            throw HubClientError(HubClientError::Kind::networkError, "Could not add a header");
        headers.release();
        headers.reset(extended);
    }

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // Only web addresses, also after a redirect: a listing must not reach local files.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled transfer (under 1 byte/s for a minute) is a network failure, not a hang.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "TessaronCore/1.0");
    if (request.isCancelled) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request.isCancelled);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (sink.writeFailed)
        throw HubClientError(HubClientError::Kind::fileSystemError,
                             "Could not write the downloaded data of " + request.url);
    if (code != CURLE_OK)
        throw HubClientError(HubClientError::Kind::networkError,
                             request.url + ": " + curl_easy_strerror(code));

    HubHTTPResponse response;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = static_cast<int>(status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0)
        response.contentLength = static_cast<std::int64_t>(length);
    return response;
}

}  // namespace

CurlHubHTTPClient::CurlHubHTTPClient() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HubHTTPResponse CurlHubHTTPClient::get(const HubHTTPRequest& request) {
    std::string body;
    Sink sink;
    sink.memory = &body;
    HubHTTPResponse response = perform(request, sink);
    response.body = std::move(body);
    return response;
}

HubHTTPResponse CurlHubHTTPClient::download(const HubHTTPRequest& request,
                                            const std::filesystem::path& destination) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(destination.c_str(), "wb"));
    if (!file)
        throw HubClientError(HubClientError::Kind::fileSystemError,
                             "Could not create " + destination.string());
    Sink sink;
    sink.file = file.get();
    HubHTTPResponse response = perform(request, sink);
    response.body = std::move(sink.errorBody);
    if (std::fflush(file.get()) != 0)
        throw HubClientError(HubClientError::Kind::fileSystemError,
                             "Could not write " + destination.string());
    return response;
}

std::shared_ptr<HubHTTPClient> defaultHubHTTPClient() {
    static const std::shared_ptr<HubHTTPClient> client = std::make_shared<CurlHubHTTPClient>();
    return client;
}

}  // namespace TessaronCore
