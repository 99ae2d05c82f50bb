// The bus names of the served class and the identifiers of the standard interfaces its objects
// answer for.
#pragma once

constexpr const char* kIidIUnknown = "{00000000-0000-0000-C000-000000000046}";
constexpr const char* kIidIDispatch = "{00020400-0000-0000-C000-000000000046}";
constexpr const char* kIidIClassFactory = "{00000001-0000-0000-C000-000000000046}";
constexpr const char* kIidIConnectionPointContainer = "{B196B284-BAB4-101A-B69C-00AA00341D07}";
constexpr const char* kIidIConnectionPoint = "{B196B286-BAB4-101A-B69C-00AA00341D07}";
constexpr const char* kIidIEnumConnectionPoints = "{B196B285-BAB4-101A-B69C-00AA00341D07}";
constexpr const char* kIidIEnumConnections = "{B196B287-BAB4-101A-B69C-00AA00341D07}";
constexpr const char* kIidDWebBrowserEvents2 = "{34A715A0-6587-11D0-924A-0020AFC7AC4D}";
constexpr const char* kIidNull = "{00000000-0000-0000-0000-000000000000}";

// Where the class object lives; every object it creates lies below it.
constexpr const char* kClassObjectPath = "/com/merrowind/Quorvane/CTestATL";

// The bus interfaces, named after the interfaces they carry.
constexpr const char* kBusClassFactory = "com.merrowind.Quorvane.ClassFactory";
constexpr const char* kBusIUnknown = "com.merrowind.Quorvane.IUnknown";
constexpr const char* kBusIDispatch = "com.merrowind.Quorvane.IDispatch";
constexpr const char* kBusIConnectionPointContainer = "com.merrowind.Quorvane.IConnectionPointContainer";
constexpr const char* kBusIConnectionPoint = "com.merrowind.Quorvane.IConnectionPoint";
constexpr const char* kBusIEnumConnectionPoints = "com.merrowind.Quorvane.IEnumConnectionPoints";
constexpr const char* kBusIEnumConnections = "com.merrowind.Quorvane.IEnumConnections";
