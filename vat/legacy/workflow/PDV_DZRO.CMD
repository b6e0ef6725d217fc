* Da li je pozicija prazna za period: firma to ne potvrdjuje posebno
PARAMETERS __DZPOS
RETURN .F.
