// The fixed identifiers of the class that every instance serves, and of its type library.
#pragma once

constexpr const char* kLibIdQuorvane = "{B673B368-EBB9-11D4-A864-0080C8F7C662}";
constexpr const char* kLibVersion = "1.0";
constexpr const char* kIidITestATLDual = "{B673B36A-EBB9-11D4-A864-0080C8F7C662}";
constexpr const char* kIidDTestATLEvents = "{B673B36C-EBB9-11D4-A864-0080C8F7C662}";

// The well-known bus name under which the class is served and activated.
constexpr const char* kCTestATLBusName = "com.merrowind.Quorvane.CTestATL";
