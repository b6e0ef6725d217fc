// Priprema eRačuna dokumenta: pokreće je prozor dokumenta na radnoj stanici
INFO("eRa~un se priprema iz prozora dokumenta.")
