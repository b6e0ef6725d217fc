* SEF clanovi posle usaglasavanja sa Prilogom 1: firma ih ne menja
PARAMETERS __XRSEF
RETURN __XRSEF
