#pragma once

// JSON coding of PropertyLock: the wrapper adds no level of its own, so a wrapped value encodes
// exactly like the bare value. Include from .cpp files only (pulls in nlohmann-json).

#include <nlohmann/json.hpp>

#include "TessaronCore/Concurrency/UnfairLock.h"

namespace nlohmann {

template <class T>
struct adl_serializer<TessaronCore::PropertyLock<T>> {
    template <class Json>
    static void to_json(Json& json, const TessaronCore::PropertyLock<T>& wrapper) {
        wrapper.read([&](const T& value) { json = value; });
    }

    template <class Json>
    static TessaronCore::PropertyLock<T> from_json(const Json& json) {
        return TessaronCore::PropertyLock<T>(json.template get<T>());
    }
};

}  // namespace nlohmann
