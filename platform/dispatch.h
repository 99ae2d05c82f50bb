// Dynamic invocation: the values, parameter lists and errors of calls and events made by
// dispatch id, as the web control speaks them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// An object that can be handed through a dispatch call (the control's Application object).
class DispatchObject {
 public:
  virtual ~DispatchObject() = default;
};
using DispatchPtr = std::shared_ptr<DispatchObject>;

using Variant = std::variant<std::monostate, bool, int32_t, std::string, DispatchPtr>;
// Parameters in declaration order; an event handler writes its by-reference answers (Cancel,
// ppDisp) back into them.
using DispParams = std::vector<Variant>;

enum class InvokeKind { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// The error a control answers an invocation with: a result code and, where the control gives
// one, a description for the user.
class DispatchError : public std::runtime_error {
 public:
  DispatchError(int32_t result, std::string description)
      : std::runtime_error(description.empty() ? "dispatch error" : description),
        m_result(result),
        m_description(std::move(description)) {}
  int32_t Result() const { return m_result; }
  const std::string& Description() const { return m_description; }

 private:
  int32_t m_result;
  std::string m_description;
};

constexpr int32_t kDispMemberNotFound = static_cast<int32_t>(0x80020003);
constexpr int32_t kDispTypeMismatch = static_cast<int32_t>(0x80020005);
constexpr int32_t kDispBadParamCount = static_cast<int32_t>(0x8002000E);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);

// Typed reads of a parameter; a wrong type is a type mismatch, as a real dispatch call answers.
template <typename T>
const T& ParamAs(const DispParams& params, size_t index) {
  if (index >= params.size()) throw DispatchError(kDispBadParamCount, "");
  if (const T* value = std::get_if<T>(&params[index])) return *value;
  throw DispatchError(kDispTypeMismatch, "");
}

}  // namespace platform
