#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace TembraCore {

// Implemented by the program's own error types so that their log text names a stable domain per
// type and a stable code per case, independent of the user-facing wording.
class DiagnosableError {
  public:
    virtual ~DiagnosableError() = default;
    virtual std::string_view errorDomain() const = 0;
    virtual int errorCode() const = 0;
};

// One greppable line for log messages about a failure:
//   "type=<T> domain=<D> code=<N>" then " cocoa=<N>" for std::filesystem::filesystem_error and
//   " errno=<N>" when posixCode finds a number.
// <T> is the dynamic type without namespace prefixes; nested types keep their enclosing class,
// joined by a full stop ("TimeLimited.TimedOut"). For std::system_error the domain is its category
// name and the code its value; for DiagnosableError what it reports; for any other exception the
// namespace-qualified type name (full stops again) and code 0. Never throws.
std::string diagnosticDescription(const std::exception& error);

// As above for anything thrown; a value that is not a std::exception reports its type with
// domain "unknown" and code 0, and a null pointer "type=unknown domain=unknown code=0".
std::string diagnosticDescription(std::exception_ptr error);

// The POSIX error number carried by the error or by the errors nested beneath it
// (std::nested_exception), looking at no more than 8 errors in all. A std::system_error of the
// generic or system category carries its code as the number.
std::optional<int> posixCode(const std::exception& error);

// The type name that diagnosticDescription writes after "type=": namespaces dropped, enclosing
// classes kept ("TimeLimited.TimedOut").
std::string errorTypeName(const std::type_info& type);

}  // namespace TembraCore
