#include "TembraApp/Keychain/KeychainManager.h"

#include <libsecret/secret.h>

#include <memory>

#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

namespace keychain_manager_detail {

using TembraCore::KeychainKey;
using TembraCore::TembraError;

const TembraCore::TembraLogger& log() {
    static const TembraCore::TembraLogger logger("keychain");
    return logger;
}

const SecretSchema& schema() {
    static const SecretSchema itemSchema = {
        "ai.tembra.Keychain",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return itemSchema;
}

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Object = std::unique_ptr<T, ObjectRelease>;

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorRelease>;

struct TableRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueRelease {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemsRelease {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

// Logs the error line and throws.
[[noreturn]] void fail(const TembraError& error, const std::string& account) {
    log().error("keychain: " + error.diagnosticDescription() +
                " key=" + KeychainKey::redactedItemName(account));
    throw error;
}

[[noreturn]] void denied(const std::string& account) {
    fail(TembraError(TembraError::Permission::keychainAccessDenied), account);
}

// A locked item or collection, a service that went away or did not answer: access denied.
// Anything else carries the service's own error code.
[[noreturn]] void failWith(const Error& error, const std::string& account) {
    const bool unreachable =
        error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
        (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
    if (unreachable)
        denied(account);
    fail(TembraError(TembraError::Permission::KeychainUnexpectedStatus{error->code}), account);
}

// The service and its default collection (none when the keyring has no default collection).
// A fresh connection to the service per operation, so a keyring daemon that restarted is found
// again with no stale session.
struct Keyring {
    Object<SecretService> service;
    Object<SecretCollection> collection;
};

Keyring openKeyring(const std::string& account) {
    GError* raw = nullptr;
    Object<SecretService> service(secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    if (!service) {
        Error error(raw);
        denied(account);
    }
    // Losing the session bus must end keychain calls, not the application.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())),
                                        FALSE);
    Object<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    if (raw) {
        Error error(raw);
        denied(account);
    }
    if (collection && secret_collection_get_locked(collection.get()))
        denied(account);
    return {std::move(service), std::move(collection)};
}

std::unique_ptr<GHashTable, TableRelease> attributesOf(const std::string& account) {
    std::unique_ptr<GHashTable, TableRelease> attributes(
        g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), g_strdup(account.c_str()));
    return attributes;
}

std::unique_ptr<GList, ItemsRelease> itemsOf(const Keyring& keyring, const std::string& account,
                                             SecretSearchFlags flags) {
    GError* raw = nullptr;
    const auto attributes = attributesOf(account);
    std::unique_ptr<GList, ItemsRelease> items(secret_collection_search_sync(
        keyring.collection.get(), &schema(), attributes.get(), flags, nullptr, &raw));
    if (raw)
        failWith(Error(raw), account);
    return items;
}

bool isUTF8(const std::string& text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

}  // namespace keychain_manager_detail

void KeychainManager::set(const std::string& value, const std::string& account) {
    using namespace keychain_manager_detail;
    if (!isUTF8(value) || value.size() > maxValueBytes)
        fail(TembraError(TembraError::Permission::keychainInvalidData), account);
    std::lock_guard guard(lock_);
    const Keyring keyring = openKeyring(account);
    // Creating a default collection would prompt the user; we never do.
    if (!keyring.collection)
        denied(account);
    const auto attributes = attributesOf(account);
    std::unique_ptr<SecretValue, ValueRelease> secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    GError* raw = nullptr;
    const gchar* collectionPath =
        g_dbus_proxy_get_object_path(G_DBUS_PROXY(keyring.collection.get()));
    if (!secret_service_store_sync(keyring.service.get(), &schema(), attributes.get(),
                                   collectionPath, account.c_str(), secret.get(), nullptr, &raw))
        failWith(Error(raw), account);
    log().info("keychain: saved key=" + KeychainKey::redactedItemName(account));
}

std::optional<std::string> KeychainManager::read(const std::string& account) {
    using namespace keychain_manager_detail;
    std::lock_guard guard(lock_);
    const Keyring keyring = openKeyring(account);
    if (!keyring.collection)
        return std::nullopt;
    const auto items = itemsOf(keyring, account, SECRET_SEARCH_LOAD_SECRETS);
    if (!items)
        return std::nullopt;
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item))
        denied(account);
    std::unique_ptr<SecretValue, ValueRelease> secret(secret_item_get_secret(item));
    if (!secret)
        fail(TembraError(TembraError::Permission::keychainInvalidData), account);
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    if (!isUTF8(text) || text.size() > maxValueBytes)
        fail(TembraError(TembraError::Permission::keychainInvalidData), account);
    return text;
}

void KeychainManager::delete_(const std::string& account) {
    using namespace keychain_manager_detail;
    std::lock_guard guard(lock_);
    const Keyring keyring = openKeyring(account);
    if (keyring.collection) {
        const auto items = itemsOf(keyring, account, SECRET_SEARCH_ALL);
        for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
            GError* raw = nullptr;
            if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, &raw))
                failWith(Error(raw), account);
        }
    }
    log().info("keychain: deleted key=" + KeychainKey::redactedItemName(account));
}

}  // namespace TembraApp
