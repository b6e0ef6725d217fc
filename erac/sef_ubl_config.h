#pragma once

// What SEF publishes for documents with the Serbian extension of 2022; one place for both.
namespace zuv::sef {

inline constexpr char kCustomizationId[] =
    "urn:cen.eu:en16931:2017#compliant#urn:mfin.gov.rs:srbdt:2022#conformant#urn:mfin.gov.rs:srbdtext:2022";
inline constexpr char kExtensionNamespace[] = "http://mfin.gov.rs/srbdt/srbdtext";

} // namespace zuv::sef
