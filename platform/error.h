// The one way a failure travels to whoever tells the user: an error that carries the words for
// them. An operation that gives nothing back returns std::optional<Error> (nullopt: it worked); one
// that makes a value returns Result<T>, the value or the error that kept it from being made.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  // Not explicit: a function that gives a Result returns its value or its error as they are.
  Result(T value) : m_outcome(std::move(value)) {}
  Result(Error error) : m_outcome(std::move(error)) {}

  explicit operator bool() const { return std::holds_alternative<T>(m_outcome); }
  T& operator*() { return std::get<T>(m_outcome); }
  T* operator->() { return &std::get<T>(m_outcome); }
  // The failure; only when the result holds no value.
  const Error& error() const { return std::get<Error>(m_outcome); }

 private:
  std::variant<T, Error> m_outcome;
};

}  // namespace platform
