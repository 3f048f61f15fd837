SELECT 1 -- the vector scan: more than 16 bytes between candidates........ GO
SELECT 1 -- the vector scan: more than 16 bytes between candidates........ GO
SELECT 1 -- the vector scan: more than 16 bytes between candidates........ GO
