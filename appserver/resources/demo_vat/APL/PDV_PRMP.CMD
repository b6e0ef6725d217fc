* Pozicije Priloga 1 demo firme po kljucu seme PDV_PRSC: kljuc, pozicija Priloga 1, naziv, kolona iznosa (3 do 7)
* Izdati e-racuni idu na 1.1, primljeni na 2.1, svaki sa osnovicom i PDV-om po obe stope
RETURN {{'IR.O20', '1.1', 'Osnovica 20%', 3}, {'IR.P20', '1.1', 'PDV 20%', 4}, {'IR.O10', '1.1', 'Osnovica 10%', 5}, {'IR.P10', '1.1', 'PDV 10%', 6}, {'UR.O20', '2.1', 'Osnovica 20%', 3}, {'UR.P20', '2.1', 'PDV 20%', 4}, {'UR.O10', '2.1', 'Osnovica 10%', 5}, {'UR.P10', '2.1', 'PDV 10%', 6}}
