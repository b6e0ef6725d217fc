* Podrazumevana sema pravila: pozicija Priloga 1 i izraz nad kljucevima knjiga
RETURN {{"1.1", "IR:O20 + IR:P20"}, {"1.2", "IR:O10 + IR:P10"}, {"8a.2", "UR:O20 + UR:P20"}, {"8a.3", "UR:O10 + UR:P10"}}
