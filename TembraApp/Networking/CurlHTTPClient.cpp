#include "TembraApp/Networking/CurlHTTPClient.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Cancellation.h"
#include "TessaronCore/Hub/BlockingWork.h"
#include "TessaronCore/Hub/CurlSupport.h"

namespace TembraApp {

namespace curl_http_client_detail {

using TembraCore::HTTPRequest;
using TembraCore::HTTPResponse;
using Clock = std::chrono::steady_clock;

// What one transfer gathers, written by libcurl's callbacks on the transfer's thread.
struct Exchange {
    const CurlHTTPClient::Settings* settings = nullptr;
    std::shared_ptr<Async::CancellationState> cancellation;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t headerBytes = 0;
    bool headersTooLarge = false;
    bool bodyTooLarge = false;
    bool idleTooLong = false;
    bool cancelled = false;
    // Progress as of the last change, for the idle time-out.
    curl_off_t lastDownloaded = -1;
    curl_off_t lastUploaded = -1;
    Clock::time_point lastProgress = Clock::now();
};

void refuse(const std::string& what) {
    throw HTTPTransportError(HTTPTransportError::Kind::refusedRequest, what);
}

bool holdsLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A header with a line break would let a value (an API key pasted with its newline, say) add
// header lines of its own.
void checkHeaders(const std::map<std::string, std::string>& headers) {
    for (const auto& header : headers) {
        if (header.first.empty() || header.first.find(':') != std::string::npos ||
            holdsLineBreakOrNul(header.first))
            refuse("refused a header name that is empty or holds a colon, CR, LF or NUL");
        if (holdsLineBreakOrNul(header.second))
            refuse("refused a header value that holds CR, LF or NUL");
    }
}

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (TessaronCore::isCurlStatusLine(line)) {
        exchange.headers.clear();
        exchange.headerBytes = 0;
        return length;
    }
    exchange.headerBytes += length;
    if (exchange.headerBytes > TessaronCore::maxCurlHeaderBytes) {
        exchange.headersTooLarge = true;
        return 0;
    }
    if (auto field = TessaronCore::curlHeaderField(line))
        exchange.headers.push_back(std::move(*field));
    return length;
}

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t length = size * count;
    if (exchange.body.size() + length > exchange.settings->maxBodyBytes) {
        exchange.bodyTooLarge = true;
        return 0;
    }
    exchange.body.append(data, length);
    return length;
}

// Called by libcurl about once a second and whenever data moves: stops a cancelled transfer and
// one that has moved no byte for the request time-out.
int watchTransfer(void* context, curl_off_t, curl_off_t downloaded, curl_off_t,
                  curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(context);
    if (exchange.cancellation && exchange.cancellation->isCancelled()) {
        exchange.cancelled = true;
        return 1;
    }
    const auto now = Clock::now();
    if (downloaded != exchange.lastDownloaded || uploaded != exchange.lastUploaded) {
        exchange.lastDownloaded = downloaded;
        exchange.lastUploaded = uploaded;
        exchange.lastProgress = now;
        return 0;
    }
    if (now - exchange.lastProgress > exchange.settings->requestTimeout) {
        exchange.idleTooLong = true;
        return 1;
    }
    return 0;
}

using HeaderList = std::unique_ptr<curl_slist, TessaronCore::CurlHeaderListDeleter>;

void appendHeader(HeaderList& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr)
        throw HTTPTransportError(HTTPTransportError::Kind::transport, "could not add a header");
    list.release();
    list.reset(extended);
}

HeaderList headerList(const HTTPRequest& request) {
    HeaderList list;
    bool hasContentType = false;
    for (const auto& header : request.headers) {
        // libcurl reads "Name:" as "remove this header"; "Name;" sends it with an empty value.
        appendHeader(
            list, header.second.empty() ? header.first + ";" : header.first + ": " + header.second);
        hasContentType = hasContentType || curl_strequal(header.first.c_str(), "Content-Type");
    }
    // libcurl would otherwise add a form content type to every body and ask large ones to wait
    // for "100 Continue": neither is part of the request we were given.
    if (request.body && !hasContentType)
        appendHeader(list, "Content-Type:");
    // A POST, PUT or PATCH without a body still says its length is zero (RFC 9110 section 8.6):
    // without it a server may wait for a body until the connection closes, or refuse with 411.
    const bool definesContent = request.method == HTTPRequest::Method::post ||
                                request.method == HTTPRequest::Method::put ||
                                request.method == HTTPRequest::Method::patch;
    if (!request.body && definesContent)
        appendHeader(list, "Content-Length: 0");
    appendHeader(list, "Expect:");
    return list;
}

HTTPResponse response(CURL* curl, Exchange& exchange) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HTTPResponse result;
    result.status = status;
    // Repeated fields are one field with the values joined by commas, as HTTP defines them.
    for (auto& field : exchange.headers) {
        auto [existing, inserted] = result.headers.emplace(field.first, field.second);
        if (!inserted)
            existing->second += ", " + field.second;
    }
    result.body = std::move(exchange.body);
    return result;
}

HTTPResponse perform(const HTTPRequest& request, const CurlHTTPClient::Settings& settings,
                     std::shared_ptr<Async::CancellationState> cancellation) {
    std::unique_ptr<CURL, TessaronCore::CurlEasyDeleter> handle(curl_easy_init());
    if (!handle)
        throw HTTPTransportError(HTTPTransportError::Kind::transport, "could not start a transfer");
    CURL* curl = handle.get();
    Exchange exchange;
    exchange.settings = &settings;
    exchange.cancellation = std::move(cancellation);
    const HeaderList headers = headerList(request);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, std::string(rawValue(request.method)).c_str());
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == HTTPRequest::Method::get) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.requestTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.transferTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tembra");

    const CURLcode code = curl_easy_perform(curl);
    if (exchange.cancelled)
        throw Async::CancellationError();
    if (exchange.idleTooLong || code == CURLE_OPERATION_TIMEDOUT)
        throw HTTPTransportError(HTTPTransportError::Kind::timedOut, "the exchange timed out");
    if (exchange.bodyTooLarge)
        throw HTTPTransportError(HTTPTransportError::Kind::bodyTooLarge,
                                 "the response body is larger than allowed");
    if (exchange.headersTooLarge)
        throw HTTPTransportError(HTTPTransportError::Kind::transport,
                                 "the response headers are larger than allowed");
    // A body cut off before its announced length is CURLE_PARTIAL_FILE: no response either.
    if (code != CURLE_OK)
        throw HTTPTransportError(HTTPTransportError::Kind::transport, curl_easy_strerror(code));
    return response(curl, exchange);
}

}  // namespace curl_http_client_detail

CurlHTTPClient::Settings CurlHTTPClient::summaryBackendSettings() {
    Settings settings;
    settings.requestTimeout = std::chrono::seconds(180);
    settings.transferTimeout = std::chrono::seconds(600);
    return settings;
}

CurlHTTPClient::CurlHTTPClient() : CurlHTTPClient(Settings{}) {}

CurlHTTPClient::CurlHTTPClient(Settings settings) : settings_(settings) {
    TessaronCore::initialiseCurlOnce();
}

Async::Task<TembraCore::HTTPResponse> CurlHTTPClient::send(TembraCore::HTTPRequest request) {
    using namespace curl_http_client_detail;
    checkHeaders(request.headers);
    const Async::TaskContext context = co_await Async::currentContext();
    if (context.cancellation && context.cancellation->isCancelled())
        throw Async::CancellationError();
    // The transfer's thread keeps its own copy of the request and the settings.
    std::function<HTTPResponse()> work = [request = std::move(request), settings = settings_,
                                          cancellation = context.cancellation] {
        return perform(request, settings, cancellation);
    };
    auto transfer = TessaronCore::runBlocking<HTTPResponse>(std::move(work));
    HTTPResponse result = co_await std::move(transfer);
    co_return result;
}

}  // namespace TembraApp
