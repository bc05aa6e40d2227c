#include "TembraCore/Errors/DiagnosticDescription.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <typeinfo>
#include <vector>

namespace TembraCore {

namespace {

constexpr int maxExaminedErrors = 8;

// Leading name components that are namespaces rather than enclosing classes. Demangled names do
// not tell the two apart, so the namespaces our errors live in are listed here.
constexpr std::array<std::string_view, 15> namespaceComponents = {
    "std",       "filesystem", "experimental",       "__cxx11",   "__1",
    "__gnu_cxx", "detail",     "TembraCore",         "TembraApp", "TessaronCore",
    "Murmora",   "Sonarith",   "TembraDesignSystem", "Platform",  "Async"};

// Inline ABI namespaces say nothing about the error and differ between standard libraries.
bool isAbiNamespace(std::string_view component) {
    return component == "__cxx11" || component == "__1";
}

bool isNamespace(std::string_view component) {
    for (auto name : namespaceComponents) {
        if (name == component) {
            return true;
        }
    }
    return false;
}

std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    if (status != 0 || !name) {
        return mangled;
    }
    return name.get();
}

std::string withoutAbiTags(std::string name) {
    for (auto start = name.find("[abi:"); start != std::string::npos;
         start = name.find("[abi:", start)) {
        auto end = name.find(']', start);
        if (end == std::string::npos) {
            break;
        }
        name.erase(start, end + 1 - start);
    }
    return name;
}

// std::throw_with_nested throws a library class derived from the thrown type; the log should name
// the type the code threw.
std::string withoutNestingWrapper(std::string name) {
    for (std::string_view wrapper : {"std::_Nested_exception<", "std::__nested<"}) {
        if (name.starts_with(wrapper) && name.ends_with('>')) {
            return name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
        }
    }
    return name;
}

// Splits "A::B<C::D>::E" at the "::" outside template arguments and parentheses.
std::vector<std::string_view> components(std::string_view name) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            parts.push_back(name.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    parts.push_back(name.substr(start));
    return parts;
}

std::string joined(const std::vector<std::string_view>& parts, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < parts.size(); ++i) {
        if (isAbiNamespace(parts[i])) {
            continue;
        }
        if (!text.empty()) {
            text += '.';
        }
        text += parts[i];
    }
    return text;
}

// The namespace-qualified name, as one token: log lines are split at blanks, so the blanks that
// demangling puts into template arguments and anonymous namespaces are dropped.
std::string qualifiedName(const std::type_info& type) {
    std::string name = withoutNestingWrapper(withoutAbiTags(demangle(type.name())));
    constexpr std::string_view anonymous = "(anonymous namespace)::";
    for (auto at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous, at)) {
        name.erase(at, anonymous.size());
    }
    std::erase(name, ' ');
    return name;
}

std::string typeName(const std::string& qualified) {
    auto parts = components(qualified);
    std::size_t first = 0;
    while (first + 1 < parts.size() && isNamespace(parts[first])) {
        ++first;
    }
    return joined(parts, first);
}

bool carriesPosixNumber(const std::error_category& category) {
    return category == std::generic_category() || category == std::system_category();
}

std::optional<int> posixCode(const std::exception& error, int examined) {
    if (auto* system = dynamic_cast<const std::system_error*>(&error)) {
        if (carriesPosixNumber(system->code().category())) {
            return system->code().value();
        }
    }
    if (examined >= maxExaminedErrors) {
        return std::nullopt;
    }
    auto* nesting = dynamic_cast<const std::nested_exception*>(&error);
    if (!nesting || !nesting->nested_ptr()) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(nesting->nested_ptr());
    } catch (const std::exception& underlying) {
        return posixCode(underlying, examined + 1);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<int> posixCode(const std::exception& error) {
    return posixCode(error, 1);
}

std::string errorTypeName(const std::type_info& type) {
    return typeName(qualifiedName(type));
}

std::string diagnosticDescription(const std::exception& error) {
    std::string qualified = qualifiedName(typeid(error));
    std::string domain;
    int code = 0;
    if (auto* own = dynamic_cast<const DiagnosableError*>(&error)) {
        domain = own->errorDomain();
        code = own->errorCode();
    } else if (auto* system = dynamic_cast<const std::system_error*>(&error)) {
        domain = system->code().category().name();
        code = system->code().value();
    } else {
        domain = joined(components(qualified), 0);
    }

    std::string text =
        "type=" + typeName(qualified) + " domain=" + domain + " code=" + std::to_string(code);
    if (auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        text += " cocoa=" + std::to_string(fileSystem->code().value());
    }
    if (auto number = posixCode(error)) {
        text += " errno=" + std::to_string(*number);
    }
    return text;
}

std::string diagnosticDescription(std::exception_ptr error) {
    if (!error) {
        return "type=unknown domain=unknown code=0";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return diagnosticDescription(thrown);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        std::string name = type ? typeName(qualifiedName(*type)) : "unknown";
        return "type=" + name + " domain=unknown code=0";
    }
}

}  // namespace TembraCore
