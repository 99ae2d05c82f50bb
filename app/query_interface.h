// Which of its bus interfaces an object of the served class answers a requested interface with.
#pragma once

#include <optional>
#include <string>

// The bus interface that carries iid (an identifier in registry form, any case), searched in the
// class's order: the dual interface, IDispatch, the container, the browser's event interface;
// IUnknown gets the dual interface, the object's identity. nullopt: refused (E_NOINTERFACE).
std::optional<std::string> CTestATLInterfaceFor(const std::string& iid);
