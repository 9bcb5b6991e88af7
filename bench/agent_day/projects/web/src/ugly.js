export const  shipping = { standard : 4.9, express:12.5 }
export function quote(method){ return shipping[method]||shipping[ "standard" ] }
