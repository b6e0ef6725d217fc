* Redosled pozicija Priloga 1 demo firme
RETURN {{1, '1.1'}, {2, '1.2.5'}, {3, '3.1'}}
