#pragma once

// The namespaces of the state financial-statement document (root FiForma), as the state portal's
// sample documents declare them. Kept in one place: a wrong letter here makes every exported form
// unreadable to the portal.

namespace zuv::aop {

inline constexpr char kAopModelNamespace[] = "http://schemas.datacontract.org/2004/07/Domain.Model";
inline constexpr char kAopAppDefNamespace[] = "http://schemas.datacontract.org/2004/07/AppDef";
inline constexpr char kAopInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";

} // namespace zuv::aop
