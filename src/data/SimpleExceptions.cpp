// The data access layer: see SimpleDatabase, SimpleQuery and SimpleManager.
