#pragma once

// The words `zuv_server` puts beside a refusal's text ("reason" in the reply) where a workstation
// acts on what the refusal was. The text is for the user and may change; these do not.
namespace zuv {

inline constexpr char kReasonNoBusinessYear[] = "no_business_year"; // the firm has no such year
inline constexpr char kReasonArticleNotFound[] = "article_not_found"; // no article of that code
inline constexpr char kReasonBarcodeNotFound[] = "barcode_not_found"; // no article of that barcode
inline constexpr char kReasonLinkExists[] = "link_exists"; // the item is linked to another code already
inline constexpr char kReasonDuplicateNumber[] = "duplicate_number"; // the document number is taken already
// A refund's reference names no sale it could refund (none given, no issued sale of that number,
// or a refund): the workstation takes the cashier to the reference.
inline constexpr char kReasonRefundReference[] = "refund_reference";
inline constexpr char kReasonFinalSwap[] = "final_swap"; // a database job is past the point of cancelling
// Why code lists cannot be copied into a year: some of its tables are missing, differ in structure
// from the source year's, or hold rows already.
inline constexpr char kReasonYearTablesMissing[] = "year_tables_missing";
inline constexpr char kReasonYearTablesDiffer[] = "year_tables_differ";
inline constexpr char kReasonYearNotEmpty[] = "year_not_empty";
// A customer's local server that has not prepared the firm says so only in its refusal's detail,
// "Firma nije pripremljena na lokalnom serveru.", with no reason: the workstation names the refusal
// so where the reply arrives (ApiClient::replyReason), and everything after decides by this word.
inline constexpr char kReasonLocalFirmUnprepared[] = "local_firm_unprepared";

} // namespace zuv
