// Fiskalni račun dokumenta: izdaje ga kasa iz prozora dokumenta
INFO("Fiskalni ra~un se izdaje sa kase.")
