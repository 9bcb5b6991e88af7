def report( orders,limit = 10 ):
    rows=[ (o['id'],o["total"]) for o in orders if o [ "total" ]>0 ]
    return { 'count':len(rows),'rows':rows[ :limit ] }
