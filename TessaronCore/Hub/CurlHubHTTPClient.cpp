#include "TessaronCore/Hub/CurlHubHTTPClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

#include "TessaronCore/Hub/CurlSupport.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace TessaronCore {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Where a transfer's body goes: memory, a file once the status says it is the content, or the
// caller's stream handler.
struct Sink {
    CURL* handle = nullptr;
    std::string* memory = nullptr;
    std::FILE* file = nullptr;
    const HubHTTPStreamHandler* stream = nullptr;
    std::string errorBody;
    bool writeFailed = false;
    // Headers of the response being received; reset at each status line, so after a followed
    // redirect only the final response's fields remain.
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t headerBytes = 0;
    bool headersTooLarge = false;
    bool responseDelivered = false;
    bool stoppedByHandler = false;
    bool abortedByHandler = false;
};

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& sink = *static_cast<Sink*>(context);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (isCurlStatusLine(line)) {
        sink.headers.clear();
        sink.headerBytes = 0;
        return length;
    }
    sink.headerBytes += length;
    if (sink.headerBytes > maxCurlHeaderBytes) {
        sink.headersTooLarge = true;
        return 0;
    }
    if (auto field = curlHeaderField(line))
        sink.headers.push_back(std::move(*field));
    return length;
}

HubHTTPResponse responseHead(const Sink& sink) {
    HubHTTPResponse response;
    long status = 0;
    curl_easy_getinfo(sink.handle, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = static_cast<int>(status);
    curl_off_t length = -1;
    curl_easy_getinfo(sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0)
        response.contentLength = static_cast<std::int64_t>(length);
    response.headers = sink.headers;
    return response;
}

// Tells the stream handler about the final response once; false when it wants no body.
bool deliverResponse(Sink& sink) {
    if (sink.responseDelivered)
        return !sink.stoppedByHandler;
    sink.responseDelivered = true;
    if (sink.stream->onResponse && !sink.stream->onResponse(responseHead(sink)))
        sink.stoppedByHandler = true;
    return !sink.stoppedByHandler;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& sink = *static_cast<Sink*>(context);
    const std::size_t length = size * count;
    if (sink.stream != nullptr) {
        if (!deliverResponse(sink))
            return 0;
        if (sink.stream->onData && !sink.stream->onData(data, length)) {
            sink.abortedByHandler = true;
            return 0;
        }
        return length;
    }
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
    std::unique_ptr<CURL, CurlEasyDeleter> handle(curl_easy_init());
    if (!handle)
        throw HubClientError(HubClientError::Kind::networkError, "Could not start a transfer");
    sink.handle = handle.get();

    std::unique_ptr<curl_slist, CurlHeaderListDeleter> headers;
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
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "TessaronCore/1.0");
    if (request.proxy)
        curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy->c_str());
    if (request.isCancelled) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request.isCancelled);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (sink.writeFailed)
        throw HubClientError(HubClientError::Kind::fileSystemError,
                             "Could not write the downloaded data of " + request.url);
    if (sink.headersTooLarge)
        throw HubClientError(HubClientError::Kind::networkError,
                             request.url + ": response headers too large");
    if (sink.abortedByHandler)
        throw HubClientError(HubClientError::Kind::networkError,
                             request.url + ": transfer stopped by its receiver");
    if (code != CURLE_OK && !sink.stoppedByHandler)
        throw HubClientError(HubClientError::Kind::networkError,
                             request.url + ": " + curl_easy_strerror(code));
    // An empty body never reached the write callback.
    if (sink.stream != nullptr)
        deliverResponse(sink);
    return responseHead(sink);
}

}  // namespace

CurlHubHTTPClient::CurlHubHTTPClient() {
    initialiseCurlOnce();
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

HubHTTPResponse CurlHubHTTPClient::stream(const HubHTTPRequest& request,
                                          const HubHTTPStreamHandler& handler) {
    Sink sink;
    sink.stream = &handler;
    return perform(request, sink);
}

std::optional<std::string> HubHTTPResponse::header(std::string_view name) const {
    const auto sameName = [name](const std::pair<std::string, std::string>& field) {
        return field.first.size() == name.size() &&
               std::equal(name.begin(), name.end(), field.first.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto found = std::find_if(headers.begin(), headers.end(), sameName);
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

HubHTTPResponse HubHTTPClient::stream(const HubHTTPRequest& request, const HubHTTPStreamHandler&) {
    throw HubClientError(HubClientError::Kind::networkError,
                         "This client cannot stream " + request.url);
}

std::shared_ptr<HubHTTPClient> defaultHubHTTPClient() {
    static const std::shared_ptr<HubHTTPClient> client = std::make_shared<CurlHubHTTPClient>();
    return client;
}

}  // namespace TessaronCore
