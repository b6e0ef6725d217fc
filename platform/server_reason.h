#pragma once

// The words `zuv_server` puts beside a refusal's text ("reason" in the reply) where a workstation
// acts on what the refusal was. The text is for the user and may change; these do not.
namespace zuv {

inline constexpr char kReasonNoBusinessYear[] = "no_business_year"; // the firm has no such year
inline constexpr char kReasonArticleNotFound[] = "article_not_found"; // no article of that code
inline constexpr char kReasonBarcodeNotFound[] = "barcode_not_found"; // no article of that barcode
inline constexpr char kReasonLinkExists[] = "link_exists"; // the item is linked to another code already
inline constexpr char kReasonDuplicateNumber[] = "duplicate_number"; // the document number is taken already
inline constexpr char kReasonFinalSwap[] = "final_swap"; // a database job is past the point of cancelling

} // namespace zuv
