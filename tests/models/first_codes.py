#!/usr/bin/env python3
"""First dot codes of the pinned pages, worked out without the library.

A plain model of the screening rules, written apart from the library's
code, for the first codes that the page tests
assert beside their digests: the colour page (mode 8 colour, row 0), the
band page at 720 x 720 (mode 7, row pair 0) and the monochrome pages'
tone curve and tables.  Run it to print them; a page whose digest changes
must still show these codes before its digest is pinned again.
"""
import gzip
import json
import math
import os
import struct

def tdiv(a,b):
    q=abs(a)//abs(b)
    return q if (a>=0)==(b>=0) else -q
def dotvalues(a,b):
    d=a-b; dv=[0]*256
    for i in range(255,-1,-1):
        dv[255-i]=tdiv(tdiv(d*i*i+1,255)+255*b,100)
    return dv
def thresholds(dv):
    T=[0]*256
    for k in range(1,255): T[k]=tdiv(128+2*k,3)
    for m in range(1,10):
        T[m]=tdiv(29*m,10)+20; T[255-m]=255-T[m]
    for k in range(1,255):
        s=tdiv(dv[k]-255,3)+255
        T[k]=tdiv(s*T[k],255)+tdiv(2560-20*k,128)
    T[0]=128; T[255]=128
    return T
def tone(axis,u):
    G=[None]*256; e=None
    for i in range(len(axis)-1):
        if axis[i]>=axis[i+1]: continue
        for x in range(axis[i],axis[i+1]):
            G[x]=u[i]+((x-axis[i])*(u[i+1]-u[i]))//(axis[i+1]-axis[i])
        e=axis[i+1]
    G[e]=u[-1]
    return G

V=os.path.join(os.path.dirname(os.path.abspath(__file__)),'..','vectors','colour-plain.jsonl.gz')
luts={}
for l in gzip.open(V,'rt'):
    c=json.loads(l)
    if c['seed'] in (107,122): luts[c['seed']]=c['expect']['lut']
def source(L):
    n=L['gridCount'][0]; w=L['channels']; t=bytes.fromhex(L['table']); a=L['axis1'][:n]
    return n,w,t,a
def lookup(a):
    S=[None]*256; c=1; v=0
    while v<256:
        if v<a[c] or v==255:
            d=a[c]-a[c-1]; S[v]=(c-1, tdiv((v-a[c-1])*128+tdiv(d,2),d)); v+=1
        else: c+=1
    return S
def tetra(src,S,x0,x1,x2):
    n,w,t,a=src
    s0,f0=S[x0]; s1,f1=S[x1]; s2,f2=S[x2]
    st=[n*n*w, n*w, w]
    base=(s0*n+s1)*n*w+s2*w
    if f0>=f1>=f2: v1=[0]; v2=[0,1]; W=(128-f0,f0-f1,f1-f2,f2)
    elif f0>=f2>f1: v1=[0]; v2=[0,2]; W=(128-f0,f0-f2,f2-f1,f1)
    elif f2>f0>=f1: v1=[2]; v2=[0,2]; W=(128-f2,f2-f0,f0-f1,f1)
    elif f1>f0>=f2: v1=[1]; v2=[0,1]; W=(128-f1,f1-f0,f0-f2,f2)
    elif f1>=f2>f0: v1=[1]; v2=[1,2]; W=(128-f1,f1-f2,f2-f0,f0)
    else: v1=[2]; v2=[1,2]; W=(128-f2,f2-f1,f1-f0,f0)
    o1=base+sum(st[i] for i in v1); o2=base+sum(st[i] for i in v2); o3=base+sum(st)
    out=[]
    for b in range(w):
        sig=t[base+b]*W[0]+t[o1+b]*W[1]+t[o2+b]*W[2]+t[o3+b]*W[3]
        out.append(tdiv(sig+64,128))
    return out
def inklimit(e):
    e=list(e); e0,e1,e2,e3,e4,e5=e[:6]
    A=e1+2*(e5+e0)-511; A=A if A>0 else 0
    C=tdiv(e5+e1+e0-253,2) if e5+e1+e0>254 else 0
    m=max(A,C)
    if e1>=3*m: n1=e1-3*m; n0=e0+m
    else: n0=e0+tdiv(e1,3); n1=0
    B=e3+2*(e2+e5)-511; B=B if B>0 else 0
    D=tdiv(e2+e3+e5-253,2) if e2+e3+e5>254 else 0
    m2=max(B,D)
    if e3>=3*m2: n3=e3-3*m2; n2=e2+m2
    else: n2=e2+tdiv(e3,3); n3=0
    e[0]=min(n0,254); e[1]=min(n1,254); e[2]=min(n2,254); e[3]=min(n3,254)
    return e
grid=[8*i for i in range(31)]+[255]
def resampled_entry(L,i2,i1,i0):
    src=source(L); S=lookup(src[3])
    # entry (i,j,k) at levels (grid[i], grid[j], grid[k]); table index (i2,i1,i0): i=i2
    return inklimit(tetra(src,S,grid[i2],grid[i1],grid[i0]))
def levelmap(axis):
    M=[(0,0)]*256; j=0
    for v in range(256):
        if axis[j]==v: M[v]=(j,255); j+=1
        elif axis[j]>v: M[v]=(j-1, tdiv(255*(axis[j]-v),axis[j]-axis[j-1]))
    return M
def O(x): return 24 if x<8 else 20 if x<=128 else -20 if x<=247 else -24
def matrix():
    m=[]
    for i in range(256):
        br=int('{:08b}'.format(i)[::-1],2)
        m.append(((br*257) ^ ((i*40503)>>3)) & 0xFFFF)
    return m
FILT={ # current, next (-1..), w0, carry ; D2 special
 'D1':([8,4],[4,4],8,4), 'N1':([8,4],[8,4],8,0), 'D3':([3,3,3,1,1,1,1],[3,2,2,2,2,1,1],3,3)}
def filt(name,odd):
    if name=='D2':
        return ([4,4,2,2]+([] if odd else [2]), [4,2,2,2], 4+(2 if odd else 0), 4)
    return FILT[name]
def colour_row(width, pixel, selector, rowindex=0, T1=16,T2=4):
    dv=[255]*256; T=thresholds(dv)
    M=levelmap(grid); mat=matrix(); W=16; H=16
    row=[mat[(rowindex%H)*W+c] for c in range(W)]
    s=0  # (256+1)>>9 = 0
    R=[[0]*(width+60) for _ in range(7)]; carry=[0]*7
    rem_cell=(35,0,0); rem=[0,0,0,0,1000,1000]
    chans=[(0,'o2',1),(4,'o2',1),(1,'o2',-1),(5,'o2',-1),(2,'o1',1),(3,'o1',-1),(6,'o1',1)]  # plane, offset, sign
    out=[[0]*width for _ in range(7)]
    tabs={1:luts[107],0:luts[122]}
    for c in range(width):
        b=pixel(c); q=selector(c)
        if sum(b)==765:
            for j in range(7): R[j][c+30]=0; carry[j]=0
            continue
        m=row[c&(W-1)]; o1=O(m&0xFF); odd=m&1
        m2=(row[(c+24)&(W-1)]>>s)&0xFE; o2=O(m2)
        idx=[]
        for bb in b:
            j,w=M[bb]; idx.append(j+1 if w<=m2 else j)
        i0,i1,i2=idx
        a=resampled_entry(tabs[1 if q==1 else 0],i2,i1,i0)[:7]
        if all(abs(x-y)<=1 for x,y in zip((i0,i1,i2),rem_cell)):
            for j in range(6): a[j]=(a[j]+rem[j]+(0 if odd else 1))>>1
        rem_cell=(i0,i1,i2); rem=a[:6]
        for j,(plane,ok,sg) in enumerate(chans):
            o=o2 if ok=='o2' else o1
            v=((R[j][c+30]+16)>>5)+a[j]
            if v>=T[a[j]]+sg*o:
                out[plane][c]=1; e=v-255
                f='D1' if a[j]>T1 else 'D2' if a[j]>T2 else 'D3'
            else:
                e=v; f='D1' if a[j]>T1 else 'N1'
            cur,nxt,w0,wc=filt(f,odd)
            for k,wt in enumerate(cur): R[j][c+30+k+1]+=wt*e
            for k,wt in enumerate(nxt): R[j][c+30-k-1]+=wt*e
            R[j][c+30]=w0*e+carry[j]; carry[j]=wc*e
    return out

def trunc(x): return int(x)  # toward zero
G64=[0,5,10,15,20,24,28,32,37,41,45,49,54,58,62,66,71,75,79,83,88,92,96,100,105,109,113,117,122,126,130,134,139,143,147,151,156,160,164,168,173,177,181,185,190,194,198,202,207,211,215,219,223,227,231,234,237,240,243,246,249,251,253,255]
X=[0,3,6,9,12,15,18,22,26,30,34,38,42,47,51,55,59,64,69,74,79,84,89,94,99,104,110,116,123,130,138,147,157,168,180,193,207,222,238,255]
Y=[0.0,12.18,23.18,33.24,42.51,51.10,59.10,68.94,77.97,86.29,93.99,101.15,107.83,115.58,121.37,126.83,132.00,138.09,143.81,149.21,154.32,159.17,163.78,168.19,172.39,176.43,181.05,185.47,190.38,195.06,200.14,205.57,211.28,217.21,223.30,229.52,235.83,242.20,248.59,255.00]
X=[float(v) for v in X]
def curve(fr,to,x):
    if x>255: x=255.0
    j=1
    while j<39 and not (x<=fr[j]): j+=1
    dx=x-fr[j-1]; dy=to[j]-to[j-1]; pr=dx*dy; q=pr/(fr[j]-fr[j-1]); return to[j-1]+q
F=lambda x: curve(X,Y,x); Finv=lambda y: curve(Y,X,y)
def tetra_sum(src,S,x0,x1,x2):
    n,w,t,a=src
    s0,f0=S[x0]; s1,f1=S[x1]; s2,f2=S[x2]
    st=[n*n*w, n*w, w]; base=(s0*n+s1)*n*w+s2*w
    if f0>=f1>=f2: v1=[0]; v2=[0,1]; W=(128-f0,f0-f1,f1-f2,f2)
    elif f0>=f2>f1: v1=[0]; v2=[0,2]; W=(128-f0,f0-f2,f2-f1,f1)
    elif f2>f0>=f1: v1=[2]; v2=[0,2]; W=(128-f2,f2-f0,f0-f1,f1)
    elif f1>f0>=f2: v1=[1]; v2=[0,1]; W=(128-f1,f1-f0,f0-f2,f2)
    elif f1>=f2>f0: v1=[1]; v2=[1,2]; W=(128-f1,f1-f2,f2-f0,f0)
    else: v1=[2]; v2=[1,2]; W=(128-f2,f2-f1,f1-f0,f0)
    o1=base+sum(st[i] for i in v1); o2=base+sum(st[i] for i in v2); o3=base+sum(st)
    return [t[base+b]*W[0]+t[o1+b]*W[1]+t[o2+b]*W[2]+t[o3+b]*W[3] for b in range(w)]
cache={}
def entry(seed,r,g,b):
    key=(seed,r,g,b)
    if key not in cache:
        src=source(luts[seed]); S=lookup(src[3])
        sums=tetra_sum(src,S,G64[r],G64[g],G64[b])
        cache[key]=[int(F(s/128)+0.5) for s in sums]
    return cache[key]
LM=levelmap(G64)
# dot tables
def triples():
    T=[]
    for i in range(512):
        total=i*250//511; large=total-170 if total>170 else 0
        medium=min(total-70,100) if total>70 else 0
        T.append((total-medium-large, medium, large))
    return T
c095=struct.unpack('<d',bytes.fromhex('3FB851EB851EB851')[::-1])[0]
def dottables(flag=True):
    Tr=triples(); K=[None]*512; D=[None]*512
    first=512; firstTriple=-1; found=False
    for v in range(512):
        if flag:
            y=Finv(v*0.5); y2=y+y; i=trunc(y2); f=y2-i
            if f==0: a,b,c=Tr[i]
            else:
                a,b,c=[trunc(Tr[i+1][k]*f+Tr[i][k]*(1-f)+0.5) for k in range(3)]
            ti=i
        else: a,b,c=Tr[v]; ti=v
        if not found and c>=1: first=v; firstTriple=ti; found=True
        s=a+b+c; assert s<=255
        D[v]=[a,b,c,s]; K[v]=[a+c,b+c,c,s]
    assert found
    base=tdiv(firstTriple if flag else first,2)-10
    if base>90: base=90-trunc((base-90)*-0.6)
    if K[first][:2]==[52,154]: base=52
    elif K[first][:2]==[27,179]: base=40
    for v in range(first): K[v][2]=255
    g=base*c095
    p=trunc(0.5-(Finv(first*0.5)*-2.0))
    for v in range(first,511):
        y=Finv(v*0.5); q=trunc((y+y)+0.5)
        d=tdiv(base*(q-firstTriple),511-firstTriple)
        r=base-d+trunc((p-q+6)*g+0.5) if q-p<6 else base-d
        K[v][2]=r
    K[511][2]=0
    return K,D
K,D=dottables()
KN=[(0,105),(12,297),(13,177),(20,220),(21,223),(36,265),(37,274),(45,298),(55,285),(70,300),(102,344),(125,389),(145,420),(160,463),(180,550),(200,550),(255,650)]
THR=[0]*256
for v in range(256):
    i=0
    while not (v<=KN[i+1][0]): i+=1
    L0,T0=KN[i]; L1,T1=KN[i+1]
    THR[v]=trunc(T0+((v-L0)*(T1-T0))/(L1-L0)+0.5)
class Rand:
    def __init__(s): s.x=1
    def __call__(s):
        s.x=(s.x*214013+2531011)&0xFFFFFFFF; return (s.x>>16)&0x7FFF
def asr(v,n): return v>>n
# units: plane, ink, table, cols, kind, follows(index), errorRow, draws
U=[(0,0,'K',[1],'first',None,0,True),(0,0,'K',[0],'last',0,1,True),
   (4,1,'D',[2],'first',None,14,False),(4,1,'D',[2,1],'middle',2,8,False),(4,1,'D',[2,1,0],'last',3,9,True),
   (1,2,'K',[1],'first',None,2,False),(1,2,'K',[0],'last',5,3,True),
   (5,3,'D',[2],'first',None,15,False),(5,3,'D',[2,1],'middle',7,10,False),(5,3,'D',[2,1,0],'last',8,11,True),
   (6,6,'D',[2],'first',None,16,False),(6,6,'D',[2,1],'middle',10,12,False),(6,6,'D',[2,1,0],'last',11,13,True),
   (2,4,'K',[1],'first',None,4,False),(2,4,'K',[0],'last',13,5,True),
   (3,5,'K',[1],'first',None,6,False),(3,5,'K',[0],'last',15,7,True)]
A_,B_,C_,D_=1,2,4,8
def pair_kernel(width, pix, sel, rnd):
    """Row pair 0 of a page, square grid; returns codes[row][plane][x]."""
    E=[[0]*(width+60) for _ in range(17)]
    st=[dict(P=[0,0,0],cT=0,cB=0,act=0x10,hist=0,dots=0) for _ in range(17)]
    sh=dict(pool=0,offset=0)
    rough=True; stored=(-21,-9,-9); prev=None
    codes=[[[0]*width for _ in range(7)] for _ in range(2)]
    def gi(v,r):
        j,w=LM[v]; return j+1 if w<=r else j
    for x in range(0,width,2):
        P=[pix(0,x),pix(0,x+1),pix(1,x),pix(1,x+1)]  # A B C D (blue,green,red)
        S_=[sel(0,x),sel(0,x+1),sel(1,x),sel(1,x+1)]
        r=rnd()&0xFE
        smooth=all(-23<=P[0][k]-P[3][k]<=23 and -23<=P[1][k]-P[0][k]<=23 and -23<=P[1][k]-P[2][k]<=23 for k in range(3))
        if not smooth:
            amts=[]
            for p,s in zip(P,S_):
                e=entry(107 if s==1 else 122, gi(p[2],r), gi(p[1],r), gi(p[0],r))
                amts.append([4*b for b in e[:7]])
            rough=True
        else:
            A=P[0]
            new = rough or abs(A[2]-stored[2])>8 or abs(A[1]-stored[1])>8 or abs(A[0]-stored[0])>20
            stored=(A[0],A[1],A[2]); rough=False
            mean=[(P[0][k]+P[1][k]+P[2][k]+P[3][k])>>2 for k in range(3)]
            e=entry(107 if S_[0]==1 else 122, gi(mean[2],r), gi(mean[1],r), gi(mean[0],r))
            if new: am=[4*b for b in e[:7]]
            else: am=[(prev[k]+4*e[k])>>1 if k!=4 else 4*e[k] for k in range(7)]
            amts=[am]*4
        prev=amts[0]
        # units
        shortcut={6:False,5:False}
        if smooth:
            shortcut[6]=amts[0][6]==0; shortcut[5]=amts[0][5]==0
        for ui,(plane,ink,tab,cols,kind,fol,erow,draws) in enumerate(U):
            u=st[ui]; Er=E[erow]; X=x+30
            T=K if tab=='K' else D
            short = (ink in (5,6)) and shortcut[ink]
            if short:
                if ui in (10,15):
                    sh['pool']>>=4
                    if sh['pool']==0: sh['pool']=rnd()
                S=0; d=[0,0,0,0]
            else:
                d=[4*sum(T[amts[p][ink]>>1][c] for c in cols) for p in range(4)]
                S=sum(d)
                sh['pool']>>=4
                if sh['pool']==0: sh['pool']=rnd()
                if draws: sh['offset']=(sh['pool']&31)*8+48
            pool=sh['pool']; offset=sh['offset']
            e0=Er[X]; e1=Er[X+1]; P0,P1,P2=u['P']; cT=u['cT']; cB=u['cB']
            thr=THR[S>>4] if (S>>4)<256 else None
            fd = st[fol]['dots'] if fol is not None else 0
            def down(v):
                q=v>>2; Er[X-2]=P0; Er[X-1]=P1+q; u['P']=[P2+q,0,q]; u['cT']=q; u['cB']=0
            u['dots']=0
            if S==0 and u['act']==0:
                Er[X-2]=P0; Er[X-1]=P1; u['P']=[P2,P1,0]; u['cT']=0
                continue
            if S==0:
                u['act']>>=1; down(e0+e1+cT+cB); continue
            u['act']=(u['act']|0x20)>>1
            if S<97 or S<193:
                v=e0+e1+cT+cB+S
                if v<=thr+(pool&15): down(v); continue
                if S<97:
                    if kind!='last': dot=D_
                    elif not (fd&D_) and (pool&3)!=0: dot=D_
                    elif not (fd&C_): dot=B_
                    else: dot=C_
                    u['dots']=dot; rr=v-1020; h=rr>>4; e=rr>>3
                    Er[X-5]+=h; Er[X-3]+=e; Er[X-2]=P0; Er[X-1]=P1+e; u['P']=[P2+e,e,e]; Er[X+4]+=h; Er[X+6]+=h; u['cT']=e; u['cB']=h
                    if S<=32: Er[X-7]+=h; Er[X+8]+=h; u['cB']=0; u['P'][1]=h
                    if S<=16: Er[X-9]+=h>>1; Er[X+10]+=h>>1; u['P'][1]=0
                else:
                    if kind!='last': dot=D_ if (pool&1)==0 else B_
                    elif not (fd&A_) and (pool&3)!=0: dot=A_
                    elif not (fd&B_): dot=B_
                    else: dot=C_
                    u['dots']=dot; rr=v-1020
                    Er[X-3]+=rr>>4; Er[X-2]=P0; Er[X-1]=P1+(rr>>3); u['P']=[P2+(rr>>4)+(rr>>2),0,rr>>3]; u['cT']=rr>>2; u['cB']=0; Er[X+4]+=rr>>3
                    if kind!='last':
                        if S<145: Er[X-5]+=rr>>4; Er[X+6]+=rr>>4
                    else:
                        if S<145 or (pool&3)==0: Er[X+6]+=rr>>4; u['P'][0]-=rr>>4
                continue
            if S==4080:
                u['dots']=0xF; down(e0+e1+cT+cB); continue
            if S<321:
                regime=6; cT=cT+e0; u['cT']=cT
                t=cT+e1+cB+S
                if t<=thr:
                    Er[X-2]=P0+(t>>4); Er[X-1]=P1+(t>>3); Er[X+3]+=t>>3; u['P']=[P2+(t>>3),t>>3,t>>4]; u['cT']=t>>2; u['cB']=t>>3; u['hist']<<=4
                    continue
                a=d[0]+cT; masks=[0x111,0x222,0x444,0x888]
            elif S<577:
                regime=7; a=e0+cT+d[0]; masks=[0x111,0x222,0x444,0x888]
            else:
                regime=9; a=e0+cT+d[0]; masks=[0x11,0x22,0x44,0x88]
            bits=[A_,B_,C_,D_]
            def pen(p): return 4*T[amts[p][ink]>>1][2]
            def adj(p):
                if kind=='first': return 0,False
                if kind=='middle': return 0,(regime==9 and bool(fd&bits[p]))
                three = ui in (4,9,12)
                if regime==9 and three: return 0,bool(fd&bits[p])
                if regime==6 and p<2:
                    if pool&(1<<p): return 480,False
                return (pen(p) if fd&bits[p] else 0),False
            dots=0
            def test(p,v):
                nonlocal dots
                a_,forced=adj(p)
                th=thr+(offset if u['hist']&masks[p] else 0)+a_
                if forced or v>th: dots|=bits[p]; return v-1020
                return v
            a=test(0,a); ea=(a>>3)+(a>>2)
            b=test(1,e1+ea+d[1]); eb=b>>2
            c=test(2,ea+eb+cB+d[2])
            if kind=='last' and regime==9: cDown=(c>>2)-(c>>5); cRight=(c>>2)+(c>>5)
            else: cDown=cRight=c>>2
            dd=test(3,cRight+eb+(a>>2)+d[3])
            u['dots']=dots
            if regime==6 and ui in (4,9):
                R=(b>>1)-(c>>2)+c+dd; u['cB']=R>>3
                if dots==0:
                    u['cT']=R>>2; Er[X-2]=P0; Er[X-1]=P1+(R>>3); u['P']=[P2+(R>>2),R>>3,R>>3]
                else:
                    u['hist']=((u['hist']<<4)|dots); Er[X-2]=P0+(R>>3); Er[X+3]+=R>>3; u['cT']=R>>3
                    if not (dots&(A_|C_)): Er[X-1]=P1+(R>>3); u['P']=[P2+(R>>3),R>>3,R>>3]
                    else: Er[X-1]=P1+(R>>4)+(R>>3); u['P']=[P2+(R>>3),R>>3,R>>4]
            else:
                ed=dd>>2; u['cT']=eb+(dd>>3); u['cB']=ed+eb; u['hist']=((u['hist']<<4)|dots)
                Er[X-2]=P0; Er[X-1]=P1+cDown; u['P']=[P2+cRight+(dd>>3), ed+cDown, ed]
        # codes
        for plane in range(7):
            us=[i for i,uu in enumerate(U) if uu[0]==plane]
            for pi,(row,col) in enumerate([(0,x),(0,x+1),(1,x),(1,x+1)]):
                bit=[A_,B_,C_,D_][pi]
                f=[bool(st[i]['dots']&bit) for i in us]
                if len(us)==2: code=2*f[0]+f[1]
                else: code=3 if f[0] else 2 if f[1] else 1 if f[2] else 0
                codes[row][plane][col]=code
    return codes


def main():
    def colour_pixel(x):
        if 120 <= x < 136:
            return (255, 255, 255)
        return (x * 255 // 199, 0, x % 256)
    out = colour_row(200, colour_pixel, lambda x: 1 if x < 100 else 0)
    print('colour page, row 0, first 40 codes per plane')
    for p in range(7):
        print(' ', ''.join(str(d) for d in out[p][:40]))

    W = 200
    R = 48
    def band_pixel(y, x):
        if (120 <= x < 136) or (y // 2) % 8 == 2:
            return (255, 255, 255)
        return (x * 230 // (W - 1), y * 230 // (R - 1), (x + 3 * y) % 230)
    codes = pair_kernel(W, band_pixel, lambda y, x: 1 if x < W // 2 else 0, Rand())
    print('band page 720 x 720, rows 0 and 1, first 48 codes per plane')
    for row in range(2):
        for p in range(7):
            print(' ', row, ''.join(map(str, codes[row][p][:48])))

    dv = dotvalues(350, 120)
    T = thresholds(dv)
    G = tone([0, 100, 255], [255, 180, 0])
    print('monochrome pages: dotValue[255]', dv[255], 'levels of 130, 150:', G[130], G[150],
          'thr:', T[145], T[121], T[255])


if __name__ == '__main__':
    main()
