* Tekuci zig analitike: oblik zapisa, PIB firme i poslovna godina
RETURN {"PPP_ANALYTICS_1", G_PIB, POS_GOD}
