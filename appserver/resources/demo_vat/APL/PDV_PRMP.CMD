* Redosled pozicija Priloga 1 demo firme: kljuc, pozicija POPDV, naziv, kolona iznosa (3 do 7)
RETURN {{1, '1.1', 'Osnovica', 3}, {2, '1.2.5', 'Osnovica', 3}, {3, '3.1', 'Osnovica', 3}, {4, '3.1', 'PDV', 4}}
