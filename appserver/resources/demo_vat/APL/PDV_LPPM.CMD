* Obrazac PPP PDV demo firme iz predloga Priloga 1 i prometa iz Priloga 2 (polje 9.5)
PARAMETERS aModel, nPromet
RETURN {{aModel[1], {'9.5', nPromet}}}
