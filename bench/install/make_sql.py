#!/usr/bin/env python3
"""Turns the price list of a big update package into an isql-fb script that loads the same
groups, products and attribute values with EXECUTE BLOCK statements of a few hundred inserts.
Usage: make_sql.py UPDATE.XML OUT.sql   (UPDATE.XML already deciphered)"""
import sys
import xml.etree.ElementTree as ET

PER_BLOCK = 200


def lit(text):
    return "NULL" if text is None else "'" + text.replace("'", "''") + "'"


def date(text):
    if not text:
        return "NULL"
    d, m, y = text.split(".")
    return "'%s-%s-%s'" % (y, m, d)


def child(el, name):
    c = el.find(name)
    return (c.text or "") if c is not None else ""


root = ET.parse(sys.argv[1]).getroot()
update = root.find(".//Update")
statements = []
stack, current, next_group, next_product = [], 0, 1, 1
for el in update:
    if el.get("IsDir") == "yes":
        if el.get("RetDirLevel"):
            current = stack.pop()
            continue
        stack.append(current)
        statements.append(
            "INSERT INTO TDIRECTORIES (FID, FPARENT, FNAME, FDIRTYPE, FBEGDATE, FENDDATE, FVISIBLE, FORDER, "
            "FCOMMENTS) VALUES (%d, %d, %s, %s, %s, %s, %s, %s, %s);"
            % (next_group, current, lit(child(el, "Name")), child(el, "DirType") or "0", date(child(el, "BegDate")),
               date(child(el, "EndDate")), child(el, "Visible") or "1", child(el, "Order") or "0",
               lit(child(el, "Comments"))))
        current = next_group
        next_group += 1
        continue
    pid = next_product
    next_product += 1
    statements.append(
        "INSERT INTO TPRODUCTS (FID, FIDDIRECTORIES, FNUMBER, FNAME, FSTATE, FPRICE, FCREATEDATE, FUPDATEDATE, "
        "FANALOGGROUP, FCLIENTGROUPID, FCERTIFICATION, FNEW) VALUES (%d, %d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s);"
        % (pid, current, lit(child(el, "Code")), lit(child(el, "Name")), child(el, "State") or "1",
           child(el, "Price").replace(",", "."), date(child(el, "CreateDate")), date(child(el, "UpdateDate")),
           lit(child(el, "AnalogGroup")), child(el, "ClientGroupID") or "0", lit(child(el, "Certification")),
           child(el, "isNew") or "0"))
    attrs = el.find("Attributes")
    for a in (attrs if attrs is not None else []):
        statements.append("INSERT INTO TATTRPRODUCT (FIDPRODUCTS, FIDATTRSETUP, FVALUE) VALUES (%d, %s, %s);"
                          % (pid, a.get("SetupId"), lit(a.text or "")))

with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("SET TERM ^ ;\n")
    for i in range(0, len(statements), PER_BLOCK):
        out.write("EXECUTE BLOCK AS BEGIN\n" + "\n".join(statements[i:i + PER_BLOCK]) + "\nEND^\n")
    out.write("SET TERM ; ^\n")
    out.write("SET GENERATOR GEN_TDIRECTORIES TO %d;\nSET GENERATOR GEN_TPRODUCTS TO %d;\nCOMMIT;\n"
              % (next_group, next_product))
print("%d groups, %d products, %d statements" % (next_group - 1, next_product - 1, len(statements)), file=sys.stderr)
